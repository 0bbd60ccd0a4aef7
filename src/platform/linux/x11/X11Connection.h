#pragma once

#include <QByteArray>

#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

// Xlib's own declaration, so that this header does not drag Xlib's macros along.
typedef struct _XDisplay Display;

// One Xlib connection of our own. Errors on it (windows that vanish between two calls)
// are swallowed instead of ending the process, and a server that goes away only marks
// it broken. Every call is serialised on the connection's mutex.
class X11Connection {
public:
    using XId = unsigned long; // Xlib's Window and Atom

    struct WindowClass {
        QByteArray instance;
        QByteArray className;
    };

    // An empty name: the display Qt runs on when it runs on X11, else $DISPLAY.
    explicit X11Connection(const QByteArray& displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    static QByteArray defaultDisplayName();

    // Open and the server still there.
    bool isOpen() const;
    XId root() const { return m_root; }

    // The atom of that name, interned on first use; 0 without a connection.
    XId atom(const char* name);

    // A format-32 property of the given type (XA_CARDINAL, XA_WINDOW, XA_ATOM...);
    // none when the window or the property is missing or has another type.
    std::optional<std::vector<unsigned long>> longs(XId window, XId property, XId type,
                                                    long maxItems = 4096);
    std::optional<unsigned long> firstLong(XId window, XId property, XId type);
    // A format-8 property of any type.
    std::optional<QByteArray> bytes(XId window, XId property);
    std::optional<WindowClass> windowClass(XId window);
    // The window names another machine as its client's (WM_CLIENT_MACHINE): its
    // _NET_WM_PID is a process over there, not one of ours.
    bool isRemoteClient(XId window);

    // Runs `fn(display)` under the lock. None without a usable connection, or when the
    // server went away during the call.
    template <typename F> auto call(F&& fn) -> std::optional<std::invoke_result_t<F, Display*>> {
        std::lock_guard lock(m_mutex);
        if (!usable())
            return std::nullopt;
        auto result = fn(m_display);
        if (m_broken)
            return std::nullopt;
        return result;
    }

    // Called from Xlib's handlers.
    void markBroken() { m_broken = true; }

private:
    // Caller holds the mutex.
    bool usable() const { return m_display != nullptr && !m_broken; }
    std::optional<QByteArray> rawProperty(XId window, XId property, XId type, int format,
                                          long maxItems, unsigned long* count);

    Display* m_display = nullptr;
    XId m_root = 0;
    bool m_broken = false;
    mutable std::mutex m_mutex;
    std::vector<std::pair<QByteArray, XId>> m_atoms;
};
