#pragma once

#include "platform/Clock.h"

// Three clocks moved by hand. `advance` moves all of them; `sleep` acts out a
// machine asleep: the wall clock moves, uptime and media time stand still.
class FakeClock : public Clock {
public:
    explicit FakeClock(double wall = 1'800'000'000.0, double uptime = 1000.0)
        : m_wall(wall), m_uptime(uptime) {}

    double wallTime() const override { return m_wall; }
    double uptime() const override { return m_uptime; }
    double mediaTime() const override { return m_uptime; }
    QTimeZone timeZone() const override { return m_zone; }

    void advance(double seconds) {
        m_wall += seconds;
        m_uptime += seconds;
    }
    void sleep(double seconds) { m_wall += seconds; }
    void setWallTime(double wall) { m_wall = wall; }
    void setUptime(double uptime) { m_uptime = uptime; }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    // Sets the wall clock to a local date and time in the clock's zone.
    void setLocal(const QDateTime& local) {
        m_wall = QDateTime(local.date(), local.time(), m_zone).toMSecsSinceEpoch() / 1000.0;
    }

private:
    double m_wall;
    double m_uptime;
    QTimeZone m_zone = QTimeZone::utc();
};
