#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;
class QSocketNotifier;

// One connection of our own to the Wayland compositor, beside whatever Qt runs on (Qt draws on
// Xwayland here). It lists the compositor's globals, binds the seat, and reads events as they
// come in the program's event loop.
class WaylandConnection : public QObject {
    Q_OBJECT
public:
    struct Global {
        quint32 name = 0;
        QByteArray interface;
        quint32 version = 0;
    };

    // `socket` empty: $WAYLAND_DISPLAY (relative to $XDG_RUNTIME_DIR), as every client does.
    explicit WaylandConnection(const QString& socket = {}, QObject* parent = nullptr);
    ~WaylandConnection() override;

    // Connected, and the compositor has not gone away since.
    bool isOpen() const { return m_display && !m_broken; }
    const QList<Global>& globals() const { return m_globals; }
    bool offers(const char* interface) const;
    // Binds the global of that interface at no more than `version`; null when it is not offered.
    void* bind(const wl_interface* interface, quint32 version);
    // The first seat, bound on connecting; null without one.
    wl_seat* seat() const { return m_seat; }

    // Reads and handles whatever the compositor has sent so far, without waiting.
    void dispatchPending();
    // Sends what is queued and waits until the compositor has handled it; false on a broken
    // connection.
    bool roundtrip();

private:
    void readEvents();
    void closeBroken();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    QList<Global> m_globals;
    QSocketNotifier* m_notifier = nullptr;
    bool m_broken = false;

    friend struct RegistryListener;
};
