#pragma once

#include <QtGlobal>

// What the window manager should know about a panel beyond Qt's window flags.
struct PanelHints {
    bool allDesktops = true; // shown on every desktop
    bool skipTaskbar = true; // left out of the taskbar, the pager and window cycling
    friend bool operator==(const PanelHints&, const PanelHints&) = default;
};

// Puts those hints on one of our own windows, the way the desktop's window manager reads them.
class WindowManagerHints {
public:
    virtual ~WindowManagerHints();
    // For a window that is not mapped: the window manager reads them when it takes the window.
    virtual void beforeMap(quintptr window, PanelHints hints) = 0;
    // For a window the window manager has taken: asks it.
    virtual void whileMapped(quintptr window, PanelHints hints) = 0;
};
