#pragma once

#include "platform/Clock.h"

class LinuxClock : public Clock {
public:
    double wallTime() const override;
    // CLOCK_MONOTONIC: it does not count time in suspend (CLOCK_BOOTTIME would).
    double uptime() const override;
    double mediaTime() const override;
    QTimeZone timeZone() const override;
};
