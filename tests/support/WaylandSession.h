#pragma once

// A headless Wayland session of the test's own, with Xwayland: sway (run as an unprivileged
// user, as sway refuses root), GNOME's mutter or KDE's KWin, each on a private session bus and
// in folders of the test's own. Sockets and displays are picked by the compositor, never fixed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class PrivateBus;
class XServerSession;

class WaylandSession {
public:
    // x11: an X11 desktop (Xvfb, openbox, xcompmgr) in the same frame, for the benchmark's
    // figures beside the Wayland ones.
    enum class Compositor { sway, mutter, kwin, x11 };

    WaylandSession();
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    static std::optional<Compositor> compositorNamed(const QString& name);
    static QString nameOf(Compositor compositor);

    // Empty on success, else why the compositor cannot run here.
    QString start(Compositor compositor, QSize size = {1280, 800});
    void stop();

    Compositor compositor() const { return m_compositor; }
    // The Wayland socket's full path, Xwayland's display (":N"), the session bus.
    const QString& waylandDisplay() const { return m_wayland; }
    const QString& xDisplay() const { return m_display; }
    QString busAddress() const;
    // sway's IPC socket; empty under the others.
    const QString& swaySocket() const { return m_swaySocket; }
    QSize size() const { return m_size; }
    // What a program in the session is told of it (WAYLAND_DISPLAY, DISPLAY,
    // DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE, SWAYSOCK) on top of `base`.
    QProcessEnvironment environment(QProcessEnvironment base) const;
    // Where its logs go.
    QString logDir() const { return m_root.path(); }

    // The whole output as the compositor draws it, as a PNG; false when it cannot.
    bool screenshot(const QString& path) const;
    // A sway command; false when sway said no.
    bool swayCommand(const QString& command) const;
    // Gives the keyboard focus to the window of that process (sway, KWin) as the user would;
    // false where the compositor takes no such word (mutter focuses new windows itself).
    bool focus(qint64 pid) const;

private:
    QString startSway();
    QString startMutter();
    QString startKWin();
    QString startX11();
    QString waitForDisplayFile(const QString& file);
    bool kwinScreenshot(const QString& path) const;

    Compositor m_compositor = Compositor::sway;
    QTemporaryDir m_root;
    std::unique_ptr<PrivateBus> m_bus;
    QProcess m_process;
    QProcess m_keyboard;
    std::unique_ptr<XServerSession> m_x11;
    QString m_runtime;
    QString m_wayland;
    QString m_display;
    QString m_xauthority;
    QString m_swaySocket;
    QSize m_size;
};
