#pragma once

#include "platform/Pointer.h"

// A pointer put where the test says, or nowhere known.
class FakePointer : public Pointer {
public:
    std::optional<Point> position() const override { return m_position; }
    void set(std::optional<Point> position) { m_position = position; }

private:
    std::optional<Point> m_position;
};
