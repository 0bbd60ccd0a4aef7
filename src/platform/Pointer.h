#pragma once

#include "platform/Geometry.h"

#include <optional>

// Where the mouse pointer is on the desktop.
class Pointer {
public:
    virtual ~Pointer();
    // In global points, y up; none where the session does not tell (a Wayland session tells
    // only while the pointer is over one of our own windows).
    virtual std::optional<Point> position() const = 0;
};
