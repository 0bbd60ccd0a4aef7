#pragma once

#include "platform/PanelHints.h"

// Puts those hints on one of our own X windows. Does nothing when Qt does not run on X11.
namespace X11PanelHints {

// For a window that is not mapped: the window manager reads the properties when it takes the
// window. Leaves the stacking states to Qt, which adds its own while it maps the window.
void beforeMap(quintptr window, PanelHints hints);

// For a window the window manager has taken: asks it through the root window.
void whileMapped(quintptr window, PanelHints hints);

// Whether a compositing manager owns the screen's compositing selection.
bool compositing();

// The window's input shape: the part that takes the mouse (window coordinates); none: no part.
void setInputRegion(quintptr window, const std::optional<QRect>& region);

} // namespace X11PanelHints

// The same as the seam the panel is handed.
class X11WindowManagerHints : public WindowManagerHints {
public:
    void beforeMap(quintptr window, PanelHints hints) override;
    void whileMapped(quintptr window, PanelHints hints) override;
    bool compositing() override;
    void setInputRegion(quintptr window, const std::optional<QRect>& region) override;
};
