#include "platform/linux/wayland/IdleTimeout.h"

#include "platform/linux/wayland/WaylandConnection.h"

#include <chrono>

IdleTimeout::IdleTimeout(WaylandConnection& connection, std::function<double()> now)
    : m_connection(connection), m_now(std::move(now)) {
    if (!m_now) {
        m_now = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

IdleTimeout::~IdleTimeout() = default;

void IdleTimeout::idled() {
    // The user was last seen the set time before the notice.
    m_idleSince = m_now() - kTimeoutSeconds;
}

void IdleTimeout::resumed() {
    m_idleSince.reset();
}

double IdleTimeout::secondsSinceLastInput() const {
    // Notices that came in since the loop last looked.
    m_connection.dispatchPending();
    if (!m_idleSince)
        return 0.0;
    return std::max(0.0, m_now() - *m_idleSince);
}
