/*
 * Listens on a private Unix socket for the browsers' hosts, checks who each one is, and carries
 * requests to them and answers back. A connection passes from acceptPending() to take(), is
 * unnamed until its hello, and then serves focus reports and answers. An exchange() sends to one
 * or more hosts; settle() decides when it is over, finish() picks the result and queues it, and
 * deliver() runs the callbacks. drop() only marks a connection dead and sweep() frees it, so loops
 * over the table stay valid. The connection counts are kept under a mutex, apart from the table
 * itself.
 */
#include "platform/linux/bridge/BrowserBridge.h"

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Scheduler.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/bridge/BrowserProcesses.h"

#include <QFile>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using bridge::Message;
using bridge::Op;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Steady time, so that setting the wall clock does not distort the ages worked out from it.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

} // namespace

BridgeState::~BridgeState() = default;

// ---------------------------------------------------------------------------------------

UnixListener::UnixListener(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_allowedUid(getuid()) {}

UnixListener::~UnixListener() {
    if (m_fd < 0)
        return;
    delete m_notifier;
    ::close(m_fd);
    // Only the socket we bound: never one that took its place.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st {};
    // Device and inode together identify the file itself; the path alone could by now name another
    // socket.
    if (lstat(path.constData(), &st) == 0 && uint64_t(st.st_dev) == m_device &&
        uint64_t(st.st_ino) == m_inode)
        unlink(path.constData());
}

// Does nothing when already listening. `why` may be null and is written only on failure.
bool UnixListener::listen(const QString& socketPath, QString* why) {
    const auto fail = [why](QString text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, which leaves room for the closing zero byte: on Linux sun_path has
    // 108 bytes, so 107 is the longest path taken.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return fail(QStringLiteral("the socket path is too long: ") + socketPath);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // A socket left behind by an earlier run; only one instance of us runs per user.
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        // Only a socket is removed. A regular file, folder or link at the path makes listening
        // fail rather than be deleted.
        if (!S_ISSOCK(st.st_mode) || unlink(path.constData()) != 0)
            return fail(QStringLiteral("cannot replace ") + socketPath);
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The order matters: until ::listen() no one can connect, so the mode is already 0600 when the
    // first connection is possible. The last lstat() reads the identity that the destructor
    // compares.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.constData(), 0600) != 0 || ::listen(fd, 16) != 0 ||
        lstat(path.constData(), &st) != 0) {
        // The text is made before ::close(), which may change errno.
        const QString error = QStringLiteral("cannot listen on %1: %2")
                                  .arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return fail(error);
    }
    m_fd = fd;
    m_path = socketPath;
    m_device = uint64_t(st.st_dev);
    m_inode = uint64_t(st.st_ino);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixListener::acceptPending);
    return true;
}

// Takes at most kAcceptBatch connections a turn, so that a crowd of them cannot hold up the event
// loop. Those left keep the socket readable, and the notifier fires again.
void UnixListener::acceptPending() {
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue; // a connection that vanished before we took it
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                pause(errno);
            return;
        }
        // One success ends the run of failures, so the next failure is logged again.
        m_toldFailure = false;
        const auto peer = bridge::peerCredentials(fd);
        // A peer whose credentials cannot be read counts as a stranger. From onAccepted on, the
        // descriptor belongs to the callee.
        if (!peer || peer->uid != m_allowedUid || !onAccepted) {
            ::close(fd);
            continue;
        }
        onAccepted(fd, *peer);
    }
}

void UnixListener::pause(int error) {
    // The connection stays queued and the socket readable: trying again at once would
    // spin. Out of descriptors, the next try is worth a second's wait.
    if (!m_toldFailure)
        qWarning("brisko: cannot take connections on %s (%s); trying again every second",
                 qPrintable(m_path), std::strerror(error));
    m_toldFailure = true;
    // Switched off because the notifier would fire on every turn of the event loop while the queue
    // is not empty.
    m_notifier->setEnabled(false);
    m_scheduler.after(kPauseAfterFailure, this, [this] {
        m_notifier->setEnabled(true);
        acceptPending();
    });
}

// ---------------------------------------------------------------------------------------

struct BrowserBridge::Connection {
    int fd = -1;
    // Signals and exchanges refer to a connection by this number, not by pointer, as it may be
    // freed before they come back to it.
    qint64 serial = 0;
    qint64 peerPid = 0;
    QSocketNotifier* notifier = nullptr;
    bridge::FrameReader reader{bridge::kMaxProgramFrame};
    QString bundleID;      // set by the hello
    qint64 browserPid = 0; // the browser that started the host
    // Requests sent and not yet answered, by id. They stay here after their exchange timed out, so
    // a late answer is still recognized and a silent host fills up towards kMaxOutstanding.
    QHash<qint64, Op> outstanding;
    double helloBy = 0; // uptime
    // Set by drop(); the object stays in the table until sweep().
    bool dead = false;
};

struct BrowserBridge::PendingExchange {
    struct Waiting {
        qint64 connection; // serial
        qint64 id;
        std::optional<Message> answer;
        // Answered, or its host dropped: done without an answer means the host went away.
        bool done = false;
    };
    qint64 serial = 0;
    QString bundleID;
    Op op = Op::Read;
    std::vector<Waiting> waiting;
    ExchangeDone done;
    // While true, settle() leaves the exchange alone; otherwise a host dropped during sending
    // could finish and free it under the loop in exchange().
    bool starting = true; // its requests are being sent
};

BrowserBridge::BrowserBridge(QString folder, QObject* parent)
    : BrowserBridge(std::move(folder), std::make_unique<QtScheduler>(),
                    std::make_unique<LinuxClock>(), nullptr, nullptr, parent) {}

BrowserBridge::BrowserBridge(QString folder, Scheduler& scheduler, const Clock& clock,
                             QObject* parent)
    : BrowserBridge(std::move(folder), nullptr, nullptr, &scheduler, &clock, parent) {}

// The other constructors meet here: either the owned pair is given or the caller's pair, never
// both. A caller's scheduler and clock are held by reference and must outlive the bridge.
BrowserBridge::BrowserBridge(QString folder, std::unique_ptr<Scheduler> ownScheduler,
                             std::unique_ptr<Clock> ownClock, Scheduler* scheduler,
                             const Clock* clock, QObject* parent)
    : QObject(parent), m_ownScheduler(std::move(ownScheduler)), m_ownClock(std::move(ownClock)),
      m_scheduler(scheduler ? *scheduler : *m_ownScheduler), m_clock(clock ? *clock : *m_ownClock),
      m_ownProcesses(std::make_unique<ProcBrowserProcesses>()), m_processes(m_ownProcesses.get()),
      m_folder(std::move(folder)), m_listener(m_scheduler) {
    m_listener.onAccepted = [this](int fd, const bridge::PeerCredentials& peer) { take(fd, peer); };
}

BrowserBridge::~BrowserBridge() {
    // Nobody is to hear of the focus going with the connections now, nor of the
    // exchanges under way.
    m_focus.blockSignals(true);
    m_exchanges.clear();
    // Makes deliver() return at once, so a slot of connectionsChanged that starts an exchange
    // during the drops below gets no callback from a half-destroyed bridge.
    m_delivering = true;
    for (auto& connection : m_connections) {
        if (!connection->dead)
            drop(*connection);
    }
    m_connections.clear();
}

QString BrowserBridge::socketPath() const {
    return bridge::socketPath(m_folder.isEmpty() ? bridge::privateFolder() : m_folder);
}

// Can be called again after a failure; m_listenError keeps the latest reason for
// reportNotListening().
bool BrowserBridge::listen() {
    if (m_listener.isListening())
        return true;
    if (m_folder.isEmpty()) {
        if (const auto folder = bridge::makePrivateFolder()) {
            // Kept, so that socketPath() names this same folder from here on.
            m_folder = *folder;
        } else {
            m_listenError = QStringLiteral("no private folder of ours could be made for it");
            qWarning("brisko: %s", qPrintable(m_listenError));
            return false;
        }
    } else if (!bridge::ensurePrivateFolder(m_folder)) {
        m_listenError = QStringLiteral("its folder %1 is not private to us").arg(m_folder);
        qWarning("brisko: the bridge's folder %s is not private to us", qPrintable(m_folder));
        return false;
    }
    if (!m_listener.listen(socketPath(), &m_listenError)) {
        qWarning("brisko: %s", qPrintable(m_listenError));
        return false;
    }
    // Stored only once the socket listens; until then listeningFor() has no value.
    m_listenedAtNs.store(steadyNs());
    return true;
}

void BrowserBridge::reportNotListening(Notifications& notifications) {
    if (m_reported || isListening())
        return;
    // Set only when there is something to report, so a call made while listening does not use up
    // the single notice.
    m_reported = true;
    const QString why =
        m_listenError.isEmpty() ? QStringLiteral("it was not started") : m_listenError;
    qWarning("brisko: the browser bridge is not listening (%s); no browser can be read",
             qPrintable(why));
    notifications.post(
        QStringLiteral("brisko-bridge-down"), QStringLiteral("Brisko can't see your browser"),
        QStringLiteral("The connection for the browser extension could not be opened: %1. Until "
                       "Brisko starts again, no tab is read or closed.")
            .arg(why));
}

// Counts connections still waiting for their hello too, as they also hold a descriptor.
int BrowserBridge::openConnections() const {
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const auto& c) { return !c->dead; }));
}

// Reads the count rather than the connection table, which has no lock, so other threads may ask.
bool BrowserBridge::isConnected(const QString& bundleID) const {
    QMutexLocker lock(&m_mutex);
    return m_connectedCount.value(bundleID) > 0;
}

QStringList BrowserBridge::connectedBrowsers() const {
    QMutexLocker lock(&m_mutex);
    QStringList ids;
    for (auto it = m_connectedCount.cbegin(); it != m_connectedCount.cend(); ++it) {
        if (it.value() > 0)
            ids.append(it.key());
    }
    ids.sort();
    return ids;
}

std::optional<double> BrowserBridge::listeningFor() const {
    const qint64 at = m_listenedAtNs.load();
    if (at < 0)
        return std::nullopt;
    return double(steadyNs() - at) / 1e9;
}

// Age of the moment the browser's last host left; none if that never happened. Connecting again
// does not clear it, so it means "gone" only together with isConnected() being false.
std::optional<double> BrowserBridge::disconnectedFor(const QString& bundleID) const {
    QMutexLocker lock(&m_mutex);
    const auto it = m_disconnectedAtNs.constFind(bundleID);
    if (it == m_disconnectedAtNs.constEnd())
        return std::nullopt;
    return double(steadyNs() - *it) / 1e9;
}

// Takes over `fd`: it ends up in a Connection or is closed. There are two limits, one for
// connections without a hello and one for all of them, so unnamed ones cannot crowd out the hosts.
void BrowserBridge::take(int fd, const bridge::PeerCredentials& peer) {
    sweep();
    const auto waiting = [](const auto& c) { return !c->dead && c->bundleID.isEmpty(); };
    // New connections go to the end of the table, so the first match is the oldest.
    const auto oldestWaiting = std::find_if(m_connections.begin(), m_connections.end(), waiting);
    // One leaves and one comes, so the total does not grow and the other limit needs no check on
    // this path.
    if (std::count_if(m_connections.begin(), m_connections.end(), waiting) >= kMaxWaitingForHello) {
        // The newest is the likelier host: it has only just connected.
        drop(**oldestWaiting);
        sweep();
    } else if (openConnections() >= kMaxConnections) {
        // The slots belong to hosts whose browser still runs; one whose browser has gone
        // (and which has not noticed yet) makes room.
        for (auto& c : m_connections) {
            // No browser found also counts as different from the stored pid, so a host whose
            // browser has quit is dropped here, as is one that now belongs to another process.
            if (!c->dead && !c->bundleID.isEmpty() &&
                m_processes->browserOfHost(c->peerPid, c->bundleID) != c->browserPid)
                drop(*c);
        }
        sweep();
        if (openConnections() >= kMaxConnections) {
            ::close(fd);
            return;
        }
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->serial = ++m_nextSerial;
    connection->peerPid = peer.pid;
    connection->helloBy = m_clock.uptime() + kHelloDeadline;
    connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // Looked up by serial: the connection may be gone by the time a signal arrives.
    const qint64 serial = connection->serial;
    connect(connection->notifier, &QSocketNotifier::activated, this, [this, serial] {
        for (auto& c : m_connections) {
            if (c->serial == serial) {
                onReadable(c.get());
                // Must leave the loop at once: onReadable() may have swept the table it runs over.
                return;
            }
        }
    });
    m_connections.push_back(std::move(connection));
    armHelloCheck();
}

// One timer serves all waiting connections, set for the earliest deadline. Those that come later
// are due later, so it need not be moved. With connections made at 10 s and 12 s it fires for the
// first, and checkHellos() sets it again for the second, 2 s on.
void BrowserBridge::armHelloCheck() {
    if (m_helloCheckArmed)
        return;
    std::optional<double> next;
    for (const auto& c : m_connections) {
        if (!c->dead && c->bundleID.isEmpty())
            next = std::min(next.value_or(c->helloBy), c->helloBy);
    }
    if (!next)
        return;
    m_helloCheckArmed = true;
    m_scheduler.after(std::max(0.0, *next - m_clock.uptime()), this, [this] { checkHellos(); });
}

void BrowserBridge::checkHellos() {
    // Cleared first, or armHelloCheck() below would return without setting the next timer.
    m_helloCheckArmed = false;
    const double now = m_clock.uptime();
    for (auto& c : m_connections) {
        if (!c->dead && c->bundleID.isEmpty() && c->helloBy <= now)
            drop(*c);
    }
    sweep();
    armHelloCheck();
}

// The callbacks come last, after the sweep, when nothing here refers to the connection any more:
// they may start an exchange that frees others.
void BrowserBridge::onReadable(Connection* connection) {
    if (connection->dead)
        return;
    if (!readAvailable(*connection) || !handleFrames(*connection))
        drop(*connection);
    sweep();
    deliver();
}

// False when the peer has closed or the socket failed, and the caller then drops the connection.
// An empty socket is the normal end and gives true.
bool BrowserBridge::readAvailable(Connection& connection) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            connection.reader.append(buffer, n);
            // More than one whole frame can never be owed to us; stop reading a flood.
            if (connection.reader.pending() > 2 * bridge::kMaxProgramFrame)
                return true;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// False means the host broke the protocol and is to be dropped: an unreadable message, a wrong
// hello, a second hello, or an answer to nothing we asked. A frame that is still incomplete waits
// in the reader for more bytes.
bool BrowserBridge::handleFrames(Connection& connection) {
    while (auto payload = connection.reader.next()) {
        const auto message = bridge::parseMessage(*payload);
        if (!message)
            return false;
        if (connection.bundleID.isEmpty()) {
            // The first message is the hello, from the process that connected, which a
            // browser of that name on this desktop started for our extension: any other
            // process of this user may connect too, and must not pose as a host.
            if (message->type != Message::Type::Hello || message->pid != connection.peerPid ||
                message->extension != bridge::ourExtension(message->bundleID))
                return false;
            const auto browser = m_processes->browserOfHost(connection.peerPid, message->bundleID);
            if (!browser)
                return false;
            connection.bundleID = message->bundleID;
            // Kept so that take() can later tell whether this same browser process is still the
            // host's parent browser.
            connection.browserPid = *browser;
            {
                QMutexLocker lock(&m_mutex);
                ++m_connectedCount[connection.bundleID];
            }
            // Emitted with the mutex released, since a slot that calls isConnected() locks it
            // again.
            emit connectionsChanged();
            continue;
        }
        if (message->type == Message::Type::Focus) {
            m_focus.report(connection.serial, {connection.bundleID, connection.browserPid},
                           message->focused);
            continue;
        }
        if (message->type != Message::Type::Answer)
            return false;
        const auto sent = connection.outstanding.constFind(message->id);
        // Both id and operation must match a request sent on this connection. The entry is then
        // erased, so a second answer with the same id fails here.
        if (sent == connection.outstanding.cend() || sent.value() != message->op)
            return false;
        connection.outstanding.erase(sent);
        // An answer to an exchange that is over (its time ran out) is let go.
        std::optional<qint64> answered;
        for (auto& exchange : m_exchanges) {
            for (auto& w : exchange->waiting) {
                if (w.connection == connection.serial && w.id == message->id && !w.done) {
                    w.answer = *message;
                    w.done = true;
                    answered = exchange->serial;
                }
            }
        }
        // Only after the loops: settle() may take the exchange out of m_exchanges, which they run
        // over.
        if (answered)
            settle(*answered);
    }
    return !connection.reader.failed();
}

// All or nothing: a frame that only partly fits in the socket's buffer counts as failed, as
// nothing keeps the rest for later. Callers must then drop the connection, whose stream is broken
// in mid-frame. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would
// end the program.
bool BrowserBridge::send(Connection& connection, const Message& message) {
    const QByteArray frame = bridge::encodeFrame(bridge::serializeMessage(message));
    for (;;) {
        const ssize_t n = ::send(connection.fd, frame.constData(), size_t(frame.size()),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == frame.size();
    }
}

// Ends a connection but does not free it, so callers may be looping over the table or hold a
// reference; they call sweep() afterwards. Exchanges that end through this are only queued, for
// deliver() to hand out.
void BrowserBridge::drop(Connection& connection) {
    if (connection.dead)
        return;
    connection.dead = true;
    if (connection.notifier) {
        // Switched off before the descriptor is closed, so that it never watches a number the
        // system may give out again.
        connection.notifier->setEnabled(false);
        // It may be the notifier whose signal is running right now.
        connection.notifier->deleteLater();
        connection.notifier = nullptr;
    }
    ::close(connection.fd);
    connection.fd = -1;
    m_focus.forget(connection.serial);
    // Collected first, because settle() may remove exchanges from the list being looped over.
    std::vector<qint64> waitedHere;
    for (auto& exchange : m_exchanges) {
        for (auto& w : exchange->waiting) {
            if (w.connection == connection.serial && !w.done) {
                w.done = true;
                waitedHere.push_back(exchange->serial);
            }
        }
    }
    for (qint64 serial : waitedHere)
        settle(serial);
    if (!connection.bundleID.isEmpty()) {
        {
            QMutexLocker lock(&m_mutex);
            // Hosts are counted per browser: with two profiles the first to leave takes 2 to 1 and
            // the browser stays connected; the second takes it to 0, and only then is the time
            // noted.
            if (--m_connectedCount[connection.bundleID] <= 0) {
                m_connectedCount.remove(connection.bundleID);
                m_disconnectedAtNs.insert(connection.bundleID, steadyNs());
            }
        }
        emit connectionsChanged();
    }
}

// Frees the dead connections; no reference or pointer to one may be used after this.
void BrowserBridge::sweep() {
    std::erase_if(m_connections, [](const auto& c) { return c->dead; });
}

// A read goes to every host of the browser, a close or open to just one. `done` is called through
// deliver(), possibly before this returns, as when no host is connected.
void BrowserBridge::exchange(const QString& bundleID, Message request,
                             std::chrono::milliseconds timeout, ExchangeDone done) {
    std::vector<Connection*> targets;
    for (auto& connection : m_connections) {
        if (!connection->dead && connection->bundleID == bundleID)
            targets.push_back(connection.get());
    }
    // Newest first: a freshly started profile is the likelier one to be in front.
    std::sort(targets.begin(), targets.end(),
              [](const Connection* a, const Connection* b) { return a->serial > b->serial; });
    if (targets.empty()) {
        m_finished.emplace_back(std::move(done), Exchange{});
        deliver();
        return;
    }
    if (request.op != Op::Read) {
        // The tab to close, or the window to open in, is where the last read was taken.
        const qint64 last = m_lastReader.value(bundleID, -1);
        const auto it = std::find_if(targets.begin(), targets.end(),
                                     [last](const Connection* c) { return c->serial == last; });
        // If that host has gone, or nothing was read yet, the newest one gets it.
        targets = {it != targets.end() ? *it : targets.front()};
    }

    auto pending = std::make_unique<PendingExchange>();
    pending->serial = ++m_nextExchange;
    pending->bundleID = bundleID;
    pending->op = request.op;
    pending->done = std::move(done);
    PendingExchange& exchange = *pending;
    m_exchanges.push_back(std::move(pending));
    // All entries are made before the first send, so that drop() finds the one it has to mark
    // done. They are in the order of `targets`, which the next loop relies on for its index.
    for (Connection* connection : targets) {
        const qint64 id = ++m_nextId;
        exchange.waiting.push_back({connection->serial, id, std::nullopt});
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        Connection& connection = *targets[i];
        if (connection.dead)
            continue;
        // A host that leaves this many requests unanswered is taken to be stuck.
        if (connection.outstanding.size() >= kMaxOutstanding) {
            drop(connection);
            continue;
        }
        request.id = exchange.waiting[i].id;
        // Entered before sending, so that the answer always finds its request.
        connection.outstanding.insert(request.id, request.op);
        if (!send(connection, request))
            drop(connection);
    }
    // Copied because settle() may free the exchange, for instance when every send failed.
    const qint64 serial = exchange.serial;
    exchange.starting = false;
    settle(serial);
    if (std::any_of(m_exchanges.begin(), m_exchanges.end(),
                    [serial](const auto& e) { return e->serial == serial; })) {
        m_scheduler.after(std::chrono::duration<double>(timeout).count(), this, [this, serial] {
            finish(serial, true);
            sweep();
            deliver();
        });
    }
    sweep();
    deliver();
}

// Finishes the exchange once nothing more is worth waiting for: all its hosts are done, or a read
// has found the focused window. With three profiles, the focused one's answer ends the read while
// the other two are still silent.
void BrowserBridge::settle(qint64 serial) {
    const auto it = std::find_if(m_exchanges.begin(), m_exchanges.end(),
                                 [serial](const auto& e) { return e->serial == serial; });
    // Gone, or still sending its requests: the sender settles it then.
    if (it == m_exchanges.end() || (*it)->starting)
        return;
    const PendingExchange& exchange = **it;
    const bool allDone = std::all_of(exchange.waiting.begin(), exchange.waiting.end(),
                                     [](const auto& w) { return w.done; });
    const bool focusedRead =
        exchange.op == Op::Read &&
        std::any_of(exchange.waiting.begin(), exchange.waiting.end(), [](const auto& w) {
            return w.answer && w.answer->tab && w.answer->tab->focused;
        });
    if (allDone || focusedRead)
        finish(exchange.serial, false);
}

// Takes the exchange out of the list and queues its result, so it finishes just once, whether an
// answer or the timer gets here first. With `timeUp` it uses the answers that did arrive.
void BrowserBridge::finish(qint64 serial, bool timeUp) {
    const auto it = std::find_if(m_exchanges.begin(), m_exchanges.end(),
                                 [serial](const auto& e) { return e->serial == serial; });
    if (it == m_exchanges.end())
        return; // done before its time was up
    const std::unique_ptr<PendingExchange> exchange = std::move(*it);
    m_exchanges.erase(it);

    // The focused window's answer, else a window's, else "no window"; newest host first.
    const PendingExchange::Waiting* chosen = nullptr;
    // 2 for a focused window, 1 for another window, 0 for none.
    const auto rank = [](const PendingExchange::Waiting& x) {
        return x.answer->tab ? (x.answer->tab->focused ? 2 : 1) : 0;
    };
    for (const auto& w : exchange->waiting) {
        // Strictly greater, so the newer host wins a tie: of ranks 1, 2, 2 the second entry is
        // chosen.
        if (w.answer && (!chosen || rank(w) > rank(*chosen)))
            chosen = &w;
    }
    Exchange result;
    if (chosen) {
        result.outcome = Exchange::Outcome::Answered;
        result.answer = *chosen->answer;
        // Remembered for the close or open that may follow, which must reach the same profile.
        if (exchange->op == Op::Read)
            m_lastReader.insert(exchange->bundleID, chosen->connection);
    } else {
        // Without an answer, one host still connected and silent makes it a time-out; if all were
        // dropped, the outcome is Dropped, even when the time is up.
        const bool anyAlive =
            timeUp && std::any_of(exchange->waiting.begin(), exchange->waiting.end(),
                                  [](const auto& w) { return !w.done; });
        result.outcome = anyAlive ? Exchange::Outcome::TimedOut : Exchange::Outcome::Dropped;
    }
    m_finished.emplace_back(std::move(exchange->done), std::move(result));
}

// Runs the queued callbacks one at a time, in the order the exchanges finished. A call from within
// a callback returns at once, and the outer loop picks up what it queued.
void BrowserBridge::deliver() {
    // A caller's callback may start the next exchange, which finishes here too.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_finished.empty()) {
        // Moved out and erased before the call, since the callback may add to m_finished.
        auto [done, result] = std::move(m_finished.front());
        m_finished.erase(m_finished.begin());
        if (done)
            done(result);
    }
    m_delivering = false;
}
