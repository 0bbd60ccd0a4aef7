/*
 * Returns the last value set, zero at first; no clock moves it on.
 */
#pragma once

#include "platform/IdleTime.h"

// Idle time set by hand.
class FakeIdleTime : public IdleTime {
public:
    double secondsSinceLastInput() const override { return m_seconds; }
    void setSeconds(double seconds) { m_seconds = seconds; }

private:
    double m_seconds = 0;
};
