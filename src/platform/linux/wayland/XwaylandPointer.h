#pragma once

#include "platform/Pointer.h"

#include <memory>

class X11Connection;

// The pointer's place as Xwayland tells it. A Wayland compositor tells X where the pointer is
// only while it is over an X window; over the compositor's own windows X keeps the last place
// it saw, and says the pointer is over no window at all. Then the place is not known.
class XwaylandPointer : public Pointer {
public:
    XwaylandPointer();
    ~XwaylandPointer() override;

    std::optional<Point> position() const override;

private:
    std::unique_ptr<X11Connection> m_x;
};
