#pragma once

#include "cat/view/CatWebView.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

// A renderer page that records every script it is asked to run; the test posts its messages
// and ends its web content process by hand.
class FakeCatWebPort : public CatWebPort {
public:
    QWidget* view() const override { return nullptr; }
    void runScript(const QString& script) override { scripts << script; }
    void reload() override { ++reloads; }

    void post(const QJsonValue& body) { emit message(body); }
    void postReady() { post(QJsonObject{{QStringLiteral("type"), QStringLiteral("ready")}}); }
    void endProcess() { emit processEnded(); }

    QStringList scripts;
    int reloads = 0;
};
