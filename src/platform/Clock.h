#pragma once

#include <QDateTime>
#include <QTimeZone>

// The program's three clocks, all in seconds.
class Clock {
public:
    virtual ~Clock();
    // Wall time: seconds since 1970-01-01 UTC. Can jump when the user sets the clock.
    virtual double wallTime() const = 0;
    // System uptime: monotonic and standing still while the machine sleeps.
    virtual double uptime() const = 0;
    // The cat's monotonic media clock.
    virtual double mediaTime() const = 0;
    // The user's time zone, for day keys.
    virtual QTimeZone timeZone() const = 0;

    QDateTime localDateTime() const;
};
