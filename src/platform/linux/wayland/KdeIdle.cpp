/*
 * Asks for a timeout on the connection's seat through KDE's protocol and forwards its idle and
 * resumed events to the base class, which keeps the time.
 */
#include "platform/linux/wayland/KdeIdle.h"

#include "platform/linux/wayland/WaylandConnection.h"

#include "idle-client-protocol.h"

namespace {

void onIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<KdeIdle*>(data)->idled();
}

void onResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<KdeIdle*>(data)->resumed();
}

constexpr org_kde_kwin_idle_timeout_listener kListener{&onIdle, &onResumed};

} // namespace

KdeIdle::KdeIdle(WaylandConnection& connection, std::function<double()> now)
    : IdleTimeout(connection, std::move(now)) {
    if (!connection.seat())
        return;
    m_idle = static_cast<org_kde_kwin_idle*>(connection.bind(&org_kde_kwin_idle_interface, 1));
    if (!m_idle)
        return;
    // The interval is in milliseconds: 1.0 second becomes 1000.
    m_timeout = org_kde_kwin_idle_get_idle_timeout(m_idle, connection.seat(),
                                                   uint32_t(kTimeoutSeconds * 1000));
    org_kde_kwin_idle_timeout_add_listener(m_timeout, &kListener, this);
    connection.roundtrip();
}

KdeIdle::~KdeIdle() {
    if (m_timeout)
        org_kde_kwin_idle_timeout_release(m_timeout);
    // This frees the client's proxy and sends nothing to the compositor, unlike the release above,
    // which is a request.
    if (m_idle)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_idle));
}
