#pragma once

#include "platform/Workspace.h"

class QWidget;

// Our own top-level widgets.
class QtAppWindows : public AppWindows {
public:
    bool hasVisibleTitledWindow() const override;
    void activateApp() override;

    // A window the user sees with a title bar: a plain window or a dialog, shown, not
    // minimised, with its frame. Panels, popups and tool windows are not.
    static bool isTitledWindow(const QWidget* widget);
};
