/*
 * Lets one process per private folder run as the primary and turns later starts into a reopen
 * request to it. claim() takes a kernel lock on the folder; the winner listens on a socket there,
 * and a loser sends one short message and reports itself secondary. In the primary, accepted
 * connections wait in a list until their message is complete, the peer closes, an error occurs or
 * their deadline passes. The notifiers and the scheduler drive this, so the primary needs a
 * running event loop.
 */
#include "app/SingleInstance.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Bytes one connection may send before it is cut off. The read buffer is one byte larger, so a
// single read can already show that the limit is passed.
constexpr qsizetype kMaxMessage = 64;
} // namespace

// A peer that has connected but not finished its message. The serial identifies it in callbacks,
// because the kernel reuses descriptor numbers and a serial is not given out twice.
struct SingleInstance::Connection {
    int fd = -1;
    qint64 serial = 0;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
    double closeBy = 0; // uptime
};

static_assert(SingleInstance::kAcceptPause == UnixListener::kPauseAfterFailure);

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : SingleInstance(std::move(folder), std::make_unique<QtScheduler>(),
                     std::make_unique<LinuxClock>(), nullptr, nullptr, parent) {}

SingleInstance::SingleInstance(QString folder, Scheduler& scheduler, const Clock& clock,
                               QObject* parent)
    : SingleInstance(std::move(folder), nullptr, nullptr, &scheduler, &clock, parent) {}

// Both public constructors end here. For the scheduler and for the clock, either the owned or the
// borrowed pointer must be set, since the references bind to whichever is there.
SingleInstance::SingleInstance(QString folder, std::unique_ptr<Scheduler> ownScheduler,
                               std::unique_ptr<Clock> ownClock, Scheduler* scheduler,
                               const Clock* clock, QObject* parent)
    : QObject(parent), m_ownScheduler(std::move(ownScheduler)), m_ownClock(std::move(ownClock)),
      m_scheduler(scheduler ? *scheduler : *m_ownScheduler), m_clock(clock ? *clock : *m_ownClock),
      m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    for (auto& connection : m_connections)
        drop(*connection);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Lock SingleInstance::lockFolder() {
    // The kernel holds the lock for as long as the process lives and lets it go with it, so
    // no lock can outlive its owner: nothing in a file can be stale, damaged or another
    // host's. Children never inherit it (close-on-exec).
    const int fd = ::open(QFile::encodeName(m_folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // O_NOFOLLOW refuses a symbolic link in the folder's place, and the owner check refuses
    // another user's folder.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        qWarning("brisko: cannot open the private folder %s: %s", qPrintable(m_folder),
                 std::strerror(fd < 0 ? errno : EPERM));
        if (fd >= 0)
            ::close(fd);
        return Lock::Failed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // close() may overwrite errno, so it is kept first.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Lock::HeldElsewhere;
        qWarning("brisko: cannot lock the private folder %s: %s", qPrintable(m_folder),
                 std::strerror(error));
        return Lock::Failed;
    }
    // The lock lasts as long as this descriptor stays open, so it is kept until the destructor.
    m_lockFd = fd;
    return Lock::Taken;
}

SingleInstance::Role SingleInstance::claim() {
    if (m_folder.isEmpty()) {
        const auto folder = bridge::makePrivateFolder();
        if (!folder) {
            qWarning("brisko: no private folder of ours could be made");
            return Role::Failed;
        }
        m_folder = *folder;
    } else if (!bridge::ensurePrivateFolder(m_folder)) {
        qWarning("brisko: cannot use the private folder %s", qPrintable(m_folder));
        return Role::Failed;
    }
    const QString socketPath = m_folder + QStringLiteral("/instance");
    // The lock decides the role, not the socket: listening starts only once the lock is held, so a
    // second start cannot take over the running copy's socket path.
    switch (lockFolder()) {
    case Lock::Failed:
        return Role::Failed;
    case Lock::Taken: {
        m_listener = std::make_unique<UnixListener>(m_scheduler);
        m_listener->onAccepted = [this](int fd, const bridge::PeerCredentials&) { take(fd); };
        QString why;
        if (!m_listener->listen(socketPath, &why)) {
            // Still the only instance; a reopen just won't reach us.
            qWarning("brisko: %s", qPrintable(why));
        }
        return Role::Primary;
    }
    case Lock::HeldElsewhere:
        break;
    }

    // A live process holds the lock: that one runs, whether or not it can be reached.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // These waits block, for up to a second each, because a secondary start may have no event loop
    // running yet.
    if (!socket.waitForConnected(1000)) {
        qWarning("brisko: already running, but the running copy cannot be reached");
        return Role::Secondary;
    }
    socket.write(reopenMessage());
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return Role::Secondary;
}

int SingleInstance::openConnections() const {
    return int(m_connections.size());
}

// Takes over the descriptor. New connections go to the back of the list, so the front is the
// oldest and makes room when the list is full.
void SingleInstance::take(int fd) {
    if (int(m_connections.size()) >= kMaxConnections) {
        // A start that is really sending comes and goes in a moment; the oldest is idle.
        drop(*m_connections.front());
        m_connections.erase(m_connections.begin());
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->serial = ++m_nextSerial;
    // Set once and not extended by incoming bytes, so a slow sender cannot hold its place for
    // long.
    connection->closeBy = m_clock.uptime() + kIdleDeadline;
    connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    const qint64 serial = connection->serial;
    // The callback carries the serial, not a pointer: a connection dropped in the meantime is then
    // simply not found.
    connect(connection->notifier, &QSocketNotifier::activated, this,
            [this, serial] { onReadable(serial); });
    m_connections.push_back(std::move(connection));
    armIdleCheck();
}

// Reads all that is there without blocking. A partial message stays in the connection for the next
// notification; 65 bytes or a newline end it at once.
void SingleInstance::onReadable(qint64 serial) {
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [serial](const auto& c) { return c->serial == serial; });
    if (it == m_connections.end())
        return;
    Connection& c = **it;
    bool finished = false;
    char buffer[kMaxMessage + 1];
    for (;;) {
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c.received.append(buffer, n);
            if (c.received.size() > kMaxMessage || c.received.contains('\n')) {
                finished = true;
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed its end; an empty queue only means waiting for more.
        finished = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (!finished)
        return;
    // One message per connection; anything else is dropped unread.
    const bool reopen = c.received == reopenMessage();
    // The erase ends the life of c, so the comparison comes before it. The signal goes last, when
    // the list is consistent again for whatever its receivers do.
    drop(c);
    m_connections.erase(it);
    if (reopen)
        emit reopenRequested();
}

void SingleInstance::drop(Connection& connection) {
    if (connection.notifier) {
        // Disabled before the descriptor is closed, so it does not go on watching a number that
        // may soon belong to another file.
        connection.notifier->setEnabled(false);
        // It may be the notifier whose signal is running right now.
        connection.notifier->deleteLater();
        connection.notifier = nullptr;
    }
    if (connection.fd >= 0)
        ::close(connection.fd);
    connection.fd = -1;
}

// Keeps at most one check pending, set for the earliest deadline. At uptime 100 with deadlines 103
// and 105 the delay is 3; that check drops the first and arms another for the second. An overdue
// deadline gives 0, not a negative delay.
void SingleInstance::armIdleCheck() {
    if (m_idleCheckArmed || m_connections.empty())
        return;
    double next = m_connections.front()->closeBy;
    for (const auto& c : m_connections)
        next = std::min(next, c->closeBy);
    m_idleCheckArmed = true;
    m_scheduler.after(std::max(0.0, next - m_clock.uptime()), this, [this] { checkIdle(); });
}

void SingleInstance::checkIdle() {
    // Cleared first, or the call at the end would return without arming the next check.
    m_idleCheckArmed = false;
    const double now = m_clock.uptime();
    std::erase_if(m_connections, [this, now](const auto& c) {
        if (c->closeBy > now)
            return false;
        drop(*c);
        return true;
    });
    armIdleCheck();
}
