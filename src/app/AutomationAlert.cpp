#include "app/AutomationAlert.h"

AutomationAlertText AutomationAlertText::forBrowserName(const QString& name) {
    // This system has no Automation settings: what lets a browser in is our extension, and
    // the button opens the help page that shows how to add it.
    return {
        QStringLiteral("Brisko"),
        QStringLiteral("Your cat can't see ") + name,
        QStringLiteral("Brisko can't read the tabs of ") + name +
            QStringLiteral(". Add Brisko's extension to ") + name +
            QStringLiteral(" and leave it switched on."),
        QStringLiteral("How to Add the Extension"),
        QStringLiteral("Later"),
    };
}
