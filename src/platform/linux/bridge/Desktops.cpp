/*
 * Works out whether another process shows its windows on a given desktop. A Desktop turns its
 * display names into socket paths, and DesktopCheck::holds() compares those with the sockets
 * behind the process's open descriptors. That needs a map from client inode to server socket name,
 * built from one netlink dump at the first socket descriptor met and then shared by later
 * questions of the same object. Where no such connection is found, holds() falls back to the
 * process's environment block and last to its login session, so the evidence gets weaker with each
 * step.
 */
#include "platform/linux/bridge/Desktops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kX11Sockets = QStringLiteral("/tmp/.X11-unix/X");

// ":1.0" and ":1" are one display; the screen does not matter.
QString withoutScreen(QString display) {
    // The dot counts only behind the last colon, since a host name may hold dots too: ":1.0" has
    // its colon at 0 and its dot at 2 and becomes ":1", while "my.host:1" stays whole.
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.lastIndexOf(u'.');
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return display;
}

// Empty stands for both an unreadable file and no login session, and holds() takes either as no
// evidence against a process.
QString sessionOf(const QByteArray& procDir) {
    QFile file(QFile::decodeName(procDir + "/sessionid"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.read(32).trimmed();
    // The kernel's "no login session".
    return id.isEmpty() || id == "4294967295" ? QString() : QString::fromLatin1(id);
}

struct Environment {
    QString x11;
    QString wayland;
};

// None when the block cannot be read or holds no variables at all (a process that wrote
// its title over it).
std::optional<Environment> environmentOf(const QByteArray& procDir) {
    QFile file(QFile::decodeName(procDir + "/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Environments are small; what follows a cut this far in is not read.
    const QByteArray block = file.read(1 << 20);
    Environment env;
    bool any = false;
    // The block is a run of NAME=value strings with a zero byte after each. If a name comes twice,
    // the later entry wins.
    for (const QByteArray& entry : block.split('\0')) {
        if (entry.contains('='))
            any = true;
        if (entry.startsWith("DISPLAY="))
            env.x11 = withoutScreen(QString::fromLocal8Bit(entry.mid(8)));
        else if (entry.startsWith("WAYLAND_DISPLAY="))
            env.wayland = QString::fromLocal8Bit(entry.mid(16));
    }
    // Telling "no variables" from "variables, but no display" matters to holds(): the first goes
    // on to the login session, the second is compared with our display and fails.
    if (!any)
        return std::nullopt;
    return env;
}

// Every Unix socket of the system with its name and its peer, through the kernel's socket
// diagnostics (what `ss -x` shows): the server's end of a connection carries the name of
// the socket it was accepted on, and the peer is the client's end.
template <typename Each> bool forEachUnixSocket(Each each) {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    // All bits set asks for sockets in every state, and the dump flag above for the whole list
    // instead of one socket.
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        ssize_t(sizeof ask)) {
        ::close(fd);
        return false;
    }
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    bool ok = true;
    // The answer comes in several datagrams, each with several messages, and only NLMSG_DONE marks
    // its end. A datagram without it therefore leads to another recv().
    while (!done) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        int left = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                ok = false;
                break;
            }
            const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            // What remains of the message after its header and the fixed part is a list of
            // attributes. RTA_OK and RTA_NEXT count this number down, so it must start without
            // those two parts.
            int attributesLeft = int(h->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            QByteArray name;
            quint64 peer = 0;
            for (auto* a = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(a, attributesLeft);
                 a = RTA_NEXT(a, attributesLeft)) {
                const auto* data = static_cast<const char*>(RTA_DATA(a));
                const auto size = qsizetype(RTA_PAYLOAD(a));
                if (a->rta_type == UNIX_DIAG_NAME)
                    name = QByteArray(data, size);
                else if (a->rta_type == UNIX_DIAG_PEER && size >= qsizetype(sizeof(quint32))) {
                    quint32 p = 0;
                    std::memcpy(&p, data, sizeof p);
                    peer = p;
                }
            }
            // An abstract name starts with a zero byte; a path may end in one.
            if (name.startsWith('\0'))
                name.remove(0, 1);
            // With the zero bytes gone, an abstract X socket and the one in the file system have
            // the same name, and both match the path that serverSockets() builds.
            while (name.endsWith('\0'))
                name.chop(1);
            each(quint64(message->udiag_ino), QFile::decodeName(name), peer);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

bool isDisplayServerSocket(const QString& name) {
    if (name.startsWith(kX11Sockets))
        return true;
    return QFileInfo(name).fileName().startsWith(QLatin1String("wayland-"));
}

Desktop Desktop::ofThisProcess() {
    return {withoutScreen(qEnvironmentVariable("DISPLAY")), qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("XDG_RUNTIME_DIR"), sessionOf("/proc/self")};
}

QStringList Desktop::serverSockets() const {
    QStringList sockets;
    // ":1" or "unix:1": the local server's socket. A display over the network has none.
    const qsizetype colon = x11.lastIndexOf(u':');
    // Examples: ":1" and "unix:1" both give /tmp/.X11-unix/X1, while "host:10" gives nothing. The
    // screen number has to be gone already, as "1.0" is no whole number and would give no socket
    // either.
    if (colon >= 0 && (colon == 0 || x11.left(colon) == QLatin1String("unix"))) {
        const QString number = x11.mid(colon + 1);
        bool isNumber = false;
        number.toUInt(&isNumber);
        if (isNumber)
            sockets << kX11Sockets + number;
    }
    // WAYLAND_DISPLAY may be a full path or a name below the runtime folder: "wayland-0" with
    // /run/user/1000 gives /run/user/1000/wayland-0.
    if (!wayland.isEmpty()) {
        if (QDir::isAbsolutePath(wayland))
            sockets << wayland;
        else if (!runtimeDir.isEmpty())
            sockets << runtimeDir + u'/' + wayland;
    }
    return sockets;
}

DesktopCheck::DesktopCheck(Desktop ours, QString procRoot)
    : m_ours(std::move(ours)), m_ourSockets(m_ours.serverSockets()),
      m_procRoot(std::move(procRoot)) {}

bool DesktopCheck::holds(qint64 pid) {
    if (!m_ours.isKnown())
        return true;
    const QByteArray procDir = QFile::encodeName(m_procRoot) + '/' + QByteArray::number(pid);
    // One connection to a server of ours is enough, and connections to other servers alone settle
    // it as no. Unreadable descriptors and an empty list both fall through to the weaker evidence
    // below.
    if (const auto servers = serversOf(procDir); servers && !servers->isEmpty()) {
        for (const QString& server : *servers) {
            if (m_ourSockets.contains(server))
                return true;
        }
        return false; // on another display
    }
    if (const auto env = environmentOf(procDir)) {
        // An empty name of ours must not match an empty one of theirs, or a process without any
        // display would count as being on this desktop.
        return (!m_ours.x11.isEmpty() && env->x11 == m_ours.x11) ||
               (!m_ours.wayland.isEmpty() && env->wayland == m_ours.wayland);
    }
    // Nothing else to go by: its login session has to be ours.
    const QString theirs = sessionOf(procDir);
    return m_ours.session.isEmpty() || theirs.isEmpty() || theirs == m_ours.session;
}

std::optional<QStringList> DesktopCheck::serversOf(const QByteArray& procDir) {
    QDir fds(QFile::decodeName(procDir + "/fd"));
    if (!fds.exists() || !fds.isReadable())
        return std::nullopt;
    const QStringList entries =
        fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QStringList servers;
    for (const QString& entry : entries) {
        char target[64];
        const QByteArray link = QFile::encodeName(fds.filePath(entry));
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        // "socket:[" has 8 characters and "]" one, so a link of 9 or fewer holds no inode. For
        // "socket:[12345]" n is 14 and the 5 characters from offset 8 are the number. A descriptor
        // closed meanwhile gives -1 and is skipped as well.
        if (n <= 9 || std::strncmp(target, "socket:[", 8) != 0)
            continue;
        bool ok = false;
        const quint64 inode = QByteArray(target + 8, n - 9).toULongLong(&ok);
        if (!ok)
            continue;
        if (!m_serverOfClient)
            loadConnections();
        const auto it = m_serverOfClient->constFind(inode);
        if (it != m_serverOfClient->constEnd() && !servers.contains(*it))
            servers << *it;
    }
    return servers;
}

void DesktopCheck::loadConnections() {
    // Set before the dump, so that an empty result also counts as loaded and the next socket does
    // not start another dump.
    m_serverOfClient.emplace();
    forEachUnixSocket([this](quint64, const QString& name, quint64 peer) {
        // The name is on the server's end but a process holds the client's end, hence the peer as
        // key. Our own sockets are checked too because a compositor's socket may have a name that
        // does not start with "wayland-".
        if (peer != 0 && (isDisplayServerSocket(name) || m_ourSockets.contains(name)))
            m_serverOfClient->insert(peer, name);
    });
}
