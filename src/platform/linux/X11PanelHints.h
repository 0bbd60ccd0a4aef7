#pragma once

#include <QtGlobal>

// What the window manager should know about a panel beyond Qt's window flags.
struct PanelHints {
    bool allDesktops = true; // shown on every desktop
    bool skipTaskbar = true; // left out of the taskbar, the pager and window cycling
    friend bool operator==(const PanelHints&, const PanelHints&) = default;
};

// Puts those hints on one of our own X windows. Does nothing when Qt does not run on X11.
namespace X11PanelHints {

// For a window that is not mapped: the window manager reads the properties when it takes the
// window. Leaves the stacking states to Qt, which adds its own while it maps the window.
void beforeMap(quintptr window, PanelHints hints);

// For a window the window manager has taken: asks it through the root window.
void whileMapped(quintptr window, PanelHints hints);

} // namespace X11PanelHints
