#pragma once

#include <QString>

struct Browser;

// The one alert the program shows: a browser that refuses to be read.
struct AutomationAlertText {
    QString title;
    QString message;
    QString informative;
    QString openButton;
    QString laterButton;

    static AutomationAlertText forBrowserName(const QString& name);
};
