#include "app/AutomationAlert.h"

AutomationAlertText AutomationAlertText::forBrowserName(const QString& name) {
    return {
        QStringLiteral("Your cat can't see ") + name,
        QStringLiteral("Brisko for Mac was not allowed to control ") + name +
            QStringLiteral(". Turn it on in System Settings \u2192 Privacy & Security \u2192 "
                           "Automation \u2192 Brisko for Mac."),
        QStringLiteral("Open System Settings"),
        QStringLiteral("Later"),
    };
}
