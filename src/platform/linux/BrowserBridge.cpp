#include "platform/linux/BrowserBridge.h"

#include <QFile>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using bridge::Message;
using bridge::Op;
using Clock = std::chrono::steady_clock;

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

int remainingMs(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Round up so a wait never ends a hair before the deadline and spins.
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace

BridgeState::~BridgeState() = default;

struct BrowserBridge::Connection {
    int fd = -1;
    qint64 serial = 0;
    qint64 peerPid = 0;
    QSocketNotifier* notifier = nullptr;
    bridge::FrameReader reader{bridge::kMaxProgramFrame};
    QString bundleID; // set by the hello
    QHash<qint64, Op> outstanding;
    bool dead = false;
};

BrowserBridge::BrowserBridge(QString folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? bridge::privateFolder() : std::move(folder)),
      m_allowedUid(getuid()) {}

BrowserBridge::~BrowserBridge() {
    for (auto& connection : m_connections) {
        if (!connection->dead)
            drop(*connection);
    }
    m_connections.clear();
    if (m_listenFd >= 0) {
        delete m_listenNotifier;
        ::close(m_listenFd);
        QFile::remove(socketPath());
    }
}

QString BrowserBridge::socketPath() const {
    return bridge::socketPath(m_folder);
}

bool BrowserBridge::listen() {
    if (m_listenFd >= 0)
        return true;
    if (!bridge::ensurePrivateFolder(m_folder)) {
        qWarning("brisko: the bridge's folder %s is not private to us", qPrintable(m_folder));
        return false;
    }
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        qWarning("brisko: the bridge's socket path is too long: %s", path.constData());
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // A socket left behind by an earlier run; only one instance of us runs per user.
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || unlink(path.constData()) != 0) {
            qWarning("brisko: cannot replace %s", path.constData());
            return false;
        }
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        qWarning("brisko: cannot listen on %s: %s", path.constData(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &BrowserBridge::acceptPending);
    m_listenedAtNs.store(steadyNs());
    return true;
}

// Reads a count, not a flag, because one browser can have several hosts at once; it stays
// connected until the last of them is dropped.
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

// The stamp is made when the last connection goes and stays after a reconnect, so it tells of the
// last loss, not of the present state.
std::optional<double> BrowserBridge::disconnectedFor(const QString& bundleID) const {
    QMutexLocker lock(&m_mutex);
    const auto it = m_disconnectedAtNs.constFind(bundleID);
    if (it == m_disconnectedAtNs.constEnd())
        return std::nullopt;
    return double(steadyNs() - *it) / 1e9;
}

void BrowserBridge::acceptPending() {
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN, or a connection that vanished before we took it
        const auto peer = bridge::peerCredentials(fd);
        const auto alive = std::count_if(m_connections.begin(), m_connections.end(),
                                         [](const auto& c) { return !c->dead; });
        if (!peer || peer->uid != m_allowedUid || alive >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->serial = ++m_nextSerial;
        connection->peerPid = peer->pid;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // Looked up by serial: the connection may be gone by the time a signal arrives.
        const qint64 serial = connection->serial;
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, serial] {
            for (auto& c : m_connections) {
                if (c->serial == serial) {
                    onReadable(c.get());
                    return;
                }
            }
        });
        m_connections.push_back(std::move(connection));
    }
}

// Id 0 matches no message, as parseMessage refuses ids below 1, so late answers are checked and
// removed from outstanding without reaching anyone. Sweeping may free the connection, so it must
// not be touched afterwards.
void BrowserBridge::onReadable(Connection* connection) {
    if (connection->dead)
        return;
    // Outside an exchange every answer is a late one.
    if (!readAvailable(*connection) || !handleFrames(*connection, 0, {}))
        drop(*connection);
    sweep();
}

// Empties the socket into the frame reader. False means the peer closed or reading failed; bytes
// that came before remain in the reader, and exchange still looks at them.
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

// Works through the whole frames buffered so far. False means the peer broke the protocol and the
// caller must drop it: a first message that is not a matching hello, a later one that is not an
// answer, or an answer that fits no outstanding request.
bool BrowserBridge::handleFrames(Connection& connection, qint64 awaitedId,
                                 const std::function<void(const Message&)>& onAnswer) {
    while (auto payload = connection.reader.next()) {
        const auto message = bridge::parseMessage(*payload);
        if (!message)
            return false;
        if (connection.bundleID.isEmpty()) {
            // The first message is the hello, from the process that connected.
            if (message->type != Message::Type::Hello || message->pid != connection.peerPid)
                return false;
            connection.bundleID = message->bundleID;
            {
                QMutexLocker lock(&m_mutex);
                ++m_connectedCount[connection.bundleID];
            }
            // Emitted after the lock is gone, since a slot may call isConnected, which takes the
            // same mutex.
            emit connectionsChanged();
            continue;
        }
        if (message->type != Message::Type::Answer)
            return false;
        const auto sent = connection.outstanding.constFind(message->id);
        if (sent == connection.outstanding.cend() || sent.value() != message->op)
            return false;
        // Removed at once, so a second answer with the same id fails the check above.
        connection.outstanding.erase(sent);
        if (message->id == awaitedId && onAnswer)
            onAnswer(*message);
    }
    return !connection.reader.failed();
}

bool BrowserBridge::send(Connection& connection, const Message& message,
                         Clock::time_point deadline) {
    const QByteArray frame = bridge::encodeFrame(bridge::serializeMessage(message));
    qsizetype written = 0;
    while (written < frame.size()) {
        const ssize_t n = ::send(connection.fd, frame.constData() + written,
                                 size_t(frame.size() - written), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{connection.fd, POLLOUT, 0};
            const int wait = remainingMs(deadline);
            if (wait == 0 || poll(&pfd, 1, wait) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

void BrowserBridge::drop(Connection& connection) {
    if (connection.dead)
        return;
    connection.dead = true;
    if (connection.notifier) {
        connection.notifier->setEnabled(false);
        // It may be the notifier whose signal is running right now.
        connection.notifier->deleteLater();
        connection.notifier = nullptr;
    }
    ::close(connection.fd);
    connection.fd = -1;
    if (!connection.bundleID.isEmpty()) {
        {
            QMutexLocker lock(&m_mutex);
            // With two hosts for a browser, the first drop leaves 1 and no stamp; the second
            // reaches 0, removes the entry and stamps the time.
            if (--m_connectedCount[connection.bundleID] <= 0) {
                m_connectedCount.remove(connection.bundleID);
                m_disconnectedAtNs.insert(connection.bundleID, steadyNs());
            }
        }
        emit connectionsChanged();
    }
}

// Frees dead entries, so call it only when no pointer to one is still in use.
void BrowserBridge::sweep() {
    std::erase_if(m_connections, [](const auto& c) { return c->dead; });
}

BrowserBridge::Exchange BrowserBridge::exchange(const QString& bundleID, Op op,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Exchange result;

    std::vector<Connection*> targets;
    for (auto& connection : m_connections) {
        if (!connection->dead && connection->bundleID == bundleID)
            targets.push_back(connection.get());
    }
    // Newest first: a freshly started profile is the likelier one to be in front.
    std::sort(targets.begin(), targets.end(),
              [](const Connection* a, const Connection* b) { return a->serial > b->serial; });
    if (targets.empty())
        return result;
    if (op == Op::Close) {
        const qint64 last = m_lastReader.value(bundleID, -1);
        const auto it = std::find_if(targets.begin(), targets.end(),
                                     [last](const Connection* c) { return c->serial == last; });
        targets = {it != targets.end() ? *it : targets.front()};
    }

    struct Waiting {
        Connection* connection;
        qint64 id;
        std::optional<Message> answer;
        bool done = false;
    };
    std::vector<Waiting> waiting;
    for (Connection* connection : targets) {
        if (connection->outstanding.size() >= kMaxOutstanding) {
            drop(*connection);
            continue;
        }
        const qint64 id = ++m_nextId;
        connection->outstanding.insert(id, op);
        if (!send(*connection, Message::request(id, op), deadline)) {
            drop(*connection);
            continue;
        }
        waiting.push_back({connection, id, std::nullopt});
    }

    const auto focusedAnswer = [&] {
        return std::any_of(waiting.begin(), waiting.end(), [](const Waiting& w) {
            return w.answer && w.answer->tab && w.answer->tab->focused;
        });
    };
    const auto allDone = [&] {
        return std::all_of(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.done; });
    };

    std::vector<pollfd> fds;
    std::vector<Waiting*> polled;
    while (!allDone() && !(op == Op::Read && focusedAnswer())) {
        const int wait = remainingMs(deadline);
        if (wait == 0)
            break;
        fds.clear();
        polled.clear();
        for (Waiting& w : waiting) {
            if (!w.done) {
                fds.push_back({w.connection->fd, POLLIN, 0});
                polled.push_back(&w);
            }
        }
        const int ready = poll(fds.data(), nfds_t(fds.size()), wait);
        if (ready < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Waiting& w = *polled[i];
            const bool alive = readAvailable(*w.connection);
            const bool sound = handleFrames(*w.connection, w.id, [&w](const Message& answer) {
                w.answer = answer;
                w.done = true;
            });
            if (!sound || (!alive && !w.done)) {
                drop(*w.connection);
                w.done = true;
            } else if (!alive) {
                drop(*w.connection);
            }
        }
    }

    // The focused window's answer, else a window's, else "no window"; newest host first.
    const Waiting* chosen = nullptr;
    for (const Waiting& w : waiting) {
        if (!w.answer)
            continue;
        const auto rank = [](const Waiting& x) {
            return x.answer->tab ? (x.answer->tab->focused ? 2 : 1) : 0;
        };
        if (!chosen || rank(w) > rank(*chosen))
            chosen = &w;
    }
    if (chosen) {
        result.outcome = Exchange::Outcome::Answered;
        result.answer = *chosen->answer;
        if (op == Op::Read)
            m_lastReader.insert(bundleID, chosen->connection->serial);
    } else {
        const bool anyAlive = std::any_of(targets.begin(), targets.end(),
                                          [](const Connection* c) { return !c->dead; });
        result.outcome = anyAlive ? Exchange::Outcome::TimedOut : Exchange::Outcome::Dropped;
    }
    sweep();
    return result;
}
