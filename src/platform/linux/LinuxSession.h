#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

// What the desktop session offers, as far as the program's services differ by it: X11 alone,
// or a Wayland compositor (with Xwayland for our windows), and which compositor.
struct LinuxSession {
    enum class Compositor { none, sway, kwin, other };

    // A Wayland session: WAYLAND_DISPLAY is set.
    bool wayland = false;
    Compositor compositor = Compositor::none;
    // sway's IPC socket, when sway answers on it.
    QString swaySocket;

    // Looks at the environment and the session bus (KWin is there by name). sway is taken
    // only when its socket answers.
    static LinuxSession detect(const QProcessEnvironment& environment, QDBusConnection sessionBus);
};
