#pragma once

#include "platform/linux/x11/X11PanelHints.h"

// Our panels on Xwayland under a compositor that manages X windows as an X11 window manager
// does (mutter, KWin): the X11 hints, and the pointer known only over our own windows.
class XwaylandPanelHints : public X11WindowManagerHints {
public:
    bool pointerOnlyOverOwnWindows() override { return true; }
};
