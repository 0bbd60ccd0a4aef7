#pragma once

// Which desktop a process shows its windows on. A user may run a second session, or a
// second display, with browsers of its own: those are no browsers of this desktop, for
// the bridge or for the question whether a browser runs. Plain QtCore and Linux: the
// native host builds it in.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

struct Desktop {
    QString x11;        // $DISPLAY, without its screen number
    QString wayland;    // $WAYLAND_DISPLAY
    QString runtimeDir; // $XDG_RUNTIME_DIR, where a Wayland display's socket lies
    QString session;    // the login session (/proc/<pid>/sessionid); empty when none

    // This process's own, from its environment as it is now.
    static Desktop ofThisProcess();
    // The sockets of this desktop's display servers: the X server's and the Wayland
    // compositor's, as far as their names tell.
    QStringList serverSockets() const;
    // Without a display of our own nothing can be told apart.
    bool isKnown() const { return !x11.isEmpty() || !wayland.isEmpty(); }

    friend bool operator==(const Desktop&, const Desktop&) = default;
};

// Answers for the processes under a /proc whether they show their windows on `ours`: by
// the display servers a process is connected to (which does not depend on what a process
// did to its environment: Chromium overwrites its own), else by the display its
// environment names, else by its login session. Looks at the system's Unix sockets once,
// when first asked: make one for each round of questions.
class DesktopCheck {
public:
    DesktopCheck(Desktop ours, QString procRoot = QStringLiteral("/proc"));

    bool holds(qint64 pid);

private:
    // The display-server sockets `pid` is connected to; none when its descriptors cannot
    // be read.
    std::optional<QStringList> serversOf(const QByteArray& procDir);
    void loadConnections();

    Desktop m_ours;
    QStringList m_ourSockets;
    QString m_procRoot;
    // The client end of each connection to a display server, by its inode: the server's
    // socket name.
    std::optional<QHash<quint64, QString>> m_serverOfClient;
};

// Whether a socket name is that of a display server (an X server's or a Wayland
// compositor's).
bool isDisplayServerSocket(const QString& name);
