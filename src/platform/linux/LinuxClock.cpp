/*
 * Reads POSIX clocks as seconds in a double: wall time can jump when the system clock is set,
 * while uptime and media time share the monotonic clock.
 */
#include "platform/linux/LinuxClock.h"

#include <time.h>

namespace {
double seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
} // namespace

double LinuxClock::wallTime() const {
    return seconds(CLOCK_REALTIME);
}
double LinuxClock::uptime() const {
    return seconds(CLOCK_MONOTONIC);
}
double LinuxClock::mediaTime() const {
    return seconds(CLOCK_MONOTONIC);
}
QTimeZone LinuxClock::timeZone() const {
    return QTimeZone::systemTimeZone();
}
