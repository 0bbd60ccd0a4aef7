#pragma once

#include <QRect>

#include <optional>

class X11Connection;

// The desktop's work area as the window manager says it (_NET_WORKAREA of the current
// desktop): the whole desktop without the panels' reserved strips, in X's pixels, y down.
// None without a window manager that says it.
std::optional<QRect> x11WorkArea(X11Connection& x);
