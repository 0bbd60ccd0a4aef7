/*
 * Runs a private libwayland connection from Qt's event loop. The constructor connects, waits one
 * roundtrip for the list of globals, binds the seat and then watches the socket; from there
 * readEvents hands each wake-up to dispatchPending. Handlers of bound objects run inside
 * dispatchPending or roundtrip. A failure in either goes to closeBroken, after which nothing is
 * read or bound any more, but the proxies live on until the destructor.
 */
#include "platform/linux/wayland/WaylandConnection.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <cstring>
#include <poll.h>

struct RegistryListener {
    static void global(void* data, wl_registry*, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<WaylandConnection*>(data);
        // The interface string belongs to the event being handled, so it is copied.
        self->m_globals.append({name, QByteArray(interface), version});
    }
    static void globalRemove(void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandConnection*>(data);
        self->m_globals.removeIf(
            [name](const WaylandConnection::Global& g) { return g.name == name; });
    }
    static constexpr wl_registry_listener listener{&global, &globalRemove};
};

WaylandConnection::WaylandConnection(const QString& socket, QObject* parent) : QObject(parent) {
    const QByteArray name = socket.toLocal8Bit();
    m_display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &RegistryListener::listener, this);
    // The globals come as events, handled only while dispatching: without this wait the list would
    // still be empty when the seat is looked up.
    if (wl_display_roundtrip(m_display) < 0) {
        closeBroken();
        return;
    }
    m_seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
    // The seat's bind request is only queued so far, and the notifier wakes for reading, not for
    // sending.
    wl_display_flush(m_display);
}

WaylandConnection::~WaylandConnection() {
    // Deleted by hand, as QObject would delete its children only after this body, when the
    // descriptor being watched is already closed.
    delete m_notifier;
    if (m_seat)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_seat));
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

bool WaylandConnection::offers(const char* interface) const {
    for (const Global& g : m_globals) {
        if (g.interface == interface)
            return true;
    }
    return false;
}

void* WaylandConnection::bind(const wl_interface* interface, quint32 version) {
    if (!m_registry || m_broken)
        return nullptr;
    for (const Global& g : m_globals) {
        // Asking for 4 where the compositor offers 2 binds 2; a version above the offered one is a
        // protocol error. With several globals of one interface, the first announced is taken.
        if (g.interface == interface->name)
            return wl_registry_bind(m_registry, g.name, interface, std::min(version, g.version));
    }
    return nullptr;
}

void WaylandConnection::dispatchPending() {
    if (!isOpen())
        return;
    // Someone else's read may be under way on this connection's queue: then that one reads.
    while (wl_display_prepare_read(m_display) != 0) {
        // Preparing to read fails while events are still queued, so they are handled first until
        // none is left.
        if (wl_display_dispatch_pending(m_display) < 0) {
            closeBroken();
            return;
        }
    }
    wl_display_flush(m_display);
    pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
    // A zero timeout only looks. Once prepared, the read must be either done or cancelled, or
    // other readers of this display would wait for it.
    if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
        if (wl_display_read_events(m_display) < 0) {
            closeBroken();
            return;
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    // Reading only puts events in their queues; the handlers run here.
    if (wl_display_dispatch_pending(m_display) < 0)
        closeBroken();
}

bool WaylandConnection::roundtrip() {
    if (!isOpen())
        return false;
    if (wl_display_roundtrip(m_display) < 0) {
        closeBroken();
        return false;
    }
    return true;
}

void WaylandConnection::readEvents() {
    dispatchPending();
}

void WaylandConnection::closeBroken() {
    // The compositor went away or threw us out: nothing more will come. The proxies stay
    // until we go, as libwayland wants them destroyed before the display.
    m_broken = true;
    // A socket that was hung up stays readable, and the notifier would fire without end.
    if (m_notifier)
        m_notifier->setEnabled(false);
}
