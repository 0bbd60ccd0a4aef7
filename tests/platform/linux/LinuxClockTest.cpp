// The real clock: wall time, uptime and the media clock, and the local time zone.

#include "platform/linux/LinuxClock.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(LinuxClock, WallTimeIsNowAndUptimeMovesForward) {
    LinuxClock clock;
    // Milliseconds divided by 1000, as the clock counts in seconds.
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    EXPECT_NEAR(clock.wallTime(), now, 1.0);
    const double u0 = clock.uptime(), m0 = clock.mediaTime();
    std::this_thread::sleep_for(30ms);
    // The sleep lasts at least 30 ms, and 5 ms are left for rounding. There is no upper limit,
    // because a busy machine may sleep much longer.
    EXPECT_GE(clock.uptime() - u0, 0.025);
    EXPECT_GE(clock.mediaTime() - m0, 0.025);
    EXPECT_EQ(clock.timeZone(), QTimeZone::systemTimeZone());
    EXPECT_EQ(clock.localDateTime().timeZone(), QTimeZone::systemTimeZone());
    // The reference time was taken before the sleep, so part of the one second is already used.
    EXPECT_LE(std::abs(clock.localDateTime().toMSecsSinceEpoch() / 1000.0 - now), 1.0);
}

} // namespace
