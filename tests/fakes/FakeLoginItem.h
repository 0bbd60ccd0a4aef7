#pragma once

#include "platform/LoginItem.h"

#include <QStringList>

// A login item whose status and answers the test sets; every change asked for is logged
// ("register", "unregister").
class FakeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    bool registerItem() override {
        calls << QStringLiteral("register");
        if (registerSucceeds)
            enabled = true;
        return registerSucceeds;
    }
    bool unregisterItem() override {
        calls << QStringLiteral("unregister");
        if (unregisterSucceeds)
            enabled = false;
        return unregisterSucceeds;
    }

    QString lastFailure() const override {
        return (calls.value(calls.size() - 1) == QLatin1String("register") ? registerSucceeds
                                                                           : unregisterSucceeds)
                   ? QString()
                   : failure;
    }

    bool enabled = false;
    // What a refused change says.
    QString failure;
    bool registerSucceeds = true;
    bool unregisterSucceeds = true;
    QStringList calls;
};
