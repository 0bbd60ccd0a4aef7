/*
 * Asks the compositor for an idle notification on the connection's seat and hands its two events
 * to the base class, which works out the seconds; without a seat or the protocol the notification
 * stays null and answers() is false.
 */
#include "platform/linux/wayland/ExtIdleNotify.h"

#include "platform/linux/wayland/WaylandConnection.h"

#include "ext-idle-notify-v1-client-protocol.h"

namespace {

void onIdled(void* data, ext_idle_notification_v1*) {
    static_cast<ExtIdleNotify*>(data)->idled();
}

void onResumed(void* data, ext_idle_notification_v1*) {
    static_cast<ExtIdleNotify*>(data)->resumed();
}

constexpr ext_idle_notification_v1_listener kListener{&onIdled, &onResumed};

} // namespace

ExtIdleNotify::ExtIdleNotify(WaylandConnection& connection, std::function<double()> now)
    : IdleTimeout(connection, std::move(now)) {
    if (!connection.seat())
        return;
    m_notifier =
        static_cast<ext_idle_notifier_v1*>(connection.bind(&ext_idle_notifier_v1_interface, 1));
    if (!m_notifier)
        return;
    // The protocol counts in milliseconds, so the 1.0 second timeout goes out as 1000.
    m_notification = ext_idle_notifier_v1_get_idle_notification(
        m_notifier, uint32_t(kTimeoutSeconds * 1000), connection.seat());
    ext_idle_notification_v1_add_listener(m_notification, &kListener, this);
    connection.roundtrip();
}

ExtIdleNotify::~ExtIdleNotify() {
    // Either pointer may be null after an early return in the constructor.
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
}
