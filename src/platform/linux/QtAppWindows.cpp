/*
 * Finds the application's visible titled windows among Qt's top-level widgets and brings one to
 * the front.
 */
#include "platform/linux/QtAppWindows.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

bool QtAppWindows::isTitledWindow(const QWidget* widget) {
    if (!widget || !widget->isWindow() || !widget->isVisible() || widget->isMinimized())
        return false;
    const Qt::WindowType type = widget->windowType();
    // Compared whole, not as a flag: Qt's popup and tool types contain the Window bit too and
    // would pass a bit test.
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool QtAppWindows::hasVisibleTitledWindow() const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), isTitledWindow);
}

void QtAppWindows::activateApp() {
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        // Without an active window the first titled one in Qt's list is taken; if there is none,
        // nothing happens.
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (isTitledWindow(candidate)) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return;
    // The window manager may still refuse to hand over the focus.
    window->raise();
    window->activateWindow();
}
