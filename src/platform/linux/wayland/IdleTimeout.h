#pragma once

#include "platform/linux/IdleSources.h"

#include <functional>

class WaylandConnection;

// A compositor's idle notice: it tells once the user has been idle for a set time, and again
// when he is back. From the two the idle time follows, as far as it matters here: 0 until the
// set time has passed, then counted on from the notice.
class IdleTimeout : public IdleSource {
public:
    // The set time we ask for.
    static constexpr double kTimeoutSeconds = 1.0;

    // `now`: a monotonic clock in seconds; by default the system's.
    IdleTimeout(WaylandConnection& connection, std::function<double()> now = {});
    ~IdleTimeout() override;

    double secondsSinceLastInput() const override;

    // The compositor's two notices.
    void idled();
    void resumed();

protected:
    WaylandConnection& m_connection;

private:
    std::function<double()> m_now;
    std::optional<double> m_idleSince;
};
