#pragma once

#include "platform/Pointer.h"

// The pointer as Qt reads it from the X server, which always knows it.
class QtPointer : public Pointer {
public:
    std::optional<Point> position() const override;
};
