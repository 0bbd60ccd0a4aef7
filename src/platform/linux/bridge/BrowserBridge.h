#pragma once

#include "platform/linux/bridge/BridgeFocusReports.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BrowserProcessInfo;
class Clock;
class Notifications;
class QSocketNotifier;
class Scheduler;

// A listening AF_UNIX socket (mode 0600) on the main thread that hands over the
// connections of one user's processes. When the process runs out of descriptors (or the
// kernel out of memory) it stops taking connections for a moment instead of retrying
// at once, and no failure removes the socket file: only the listener's end does.
class UnixListener : public QObject {
    Q_OBJECT
public:
    explicit UnixListener(Scheduler& scheduler, QObject* parent = nullptr);
    ~UnixListener() override;

    // Binds `path`, replacing a socket left there by an earlier run (anything else there
    // is refused). `why` gets the reason of a failure.
    bool listen(const QString& path, QString* why = nullptr);
    bool isListening() const { return m_fd >= 0; }

    // Who may connect; this user unless a test says otherwise.
    void setAllowedUid(uint32_t uid) { m_allowedUid = uid; }
    // Takes each accepted connection (non-blocking, close-on-exec) and owns it from then on.
    std::function<void(int fd, const bridge::PeerCredentials& peer)> onAccepted;

    // Seconds without accepting after a failure.
    static constexpr double kPauseAfterFailure = 1.0;
    // Connections taken per wake-up, so that a flood cannot hold the main loop.
    static constexpr int kAcceptBatch = 32;

private:
    void acceptPending();
    void pause(int error);

    Scheduler& m_scheduler;
    uint32_t m_allowedUid;
    int m_fd = -1;
    QString m_path;
    // The socket file we bound, so that we remove only ours.
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
    bool m_toldFailure = false;
};

// What the automation query needs to know about the bridge. Thread-safe.
class BridgeState {
public:
    virtual ~BridgeState();
    // A host of that browser has said hello and is still connected.
    virtual bool isConnected(const QString& bundleID) const = 0;
    // Seconds since the bridge began to listen; none before.
    virtual std::optional<double> listeningFor() const = 0;
    // Seconds since the browser's last host went away; none when it never had one.
    virtual std::optional<double> disconnectedFor(const QString& bundleID) const = 0;
};

// The program's end of the browser bridge: a socket in our private runtime folder where
// the native-messaging hosts that the browsers start connect. Only this user's processes
// are let in; each says hello with its browser's bundle identifier and its pid, then
// answers the requests sent to it and passes on its browser's focus reports. A hello from
// a process that no browser of that name on this desktop started, and any other message,
// drops the connection.
//
// A connection gets kHelloDeadline seconds to say hello; at most kMaxWaitingForHello wait
// at a time (a new one pushes out the oldest), so idle connections cannot lock the hosts
// out. A host that has said hello may stay as long as its browser runs; when every slot
// is taken, those whose browser has gone make room.
//
// Lives on the main thread. Nothing in it waits: an exchange's answer comes through the
// event loop, which runs on meanwhile.
class BrowserBridge : public QObject, public BridgeState {
    Q_OBJECT
public:
    // `folder` defaults to our private folder (bridge::makePrivateFolder). Deadlines run
    // on `scheduler` and `clock`; without them on timers and a clock of the bridge's own.
    explicit BrowserBridge(QString folder = {}, QObject* parent = nullptr);
    BrowserBridge(QString folder, Scheduler& scheduler, const Clock& clock,
                  QObject* parent = nullptr);
    ~BrowserBridge() override;

    // Makes the folder (mode 0700) and starts listening (socket mode 0600).
    bool listen();
    bool isListening() const { return m_listener.isListening(); }
    QString socketPath() const;
    // After a failed listen(): says once, on stderr and as a desktop notification, that
    // no browser can be read and why.
    void reportNotListening(Notifications& notifications);

    bool isConnected(const QString& bundleID) const override;
    std::optional<double> listeningFor() const override;
    std::optional<double> disconnectedFor(const QString& bundleID) const override;
    QStringList connectedBrowsers() const;
    // What the connected hosts report of their browsers' window focus.
    BrowserFocusReports& focusReports() { return m_focus; }

    // Where the bridge looks up the browser behind a host; /proc unless a test says
    // otherwise. Set before listening.
    void setProcesses(const BrowserProcessInfo& processes) { m_processes = &processes; }

    struct Exchange {
        enum class Outcome {
            Answered,     // `answer` holds the browser's answer
            NotConnected, // no host of that browser is connected
            Dropped,      // its hosts went away while we waited
            TimedOut,     // no answer before the time ran out
        };
        Outcome outcome = Outcome::NotConnected;
        bridge::Message answer;
    };
    using ExchangeDone = std::function<void(const Exchange&)>;
    // Sends `request` (under an id of the bridge's own) to the browser's host and hands the
    // outcome to `done`, once, on this thread: before returning when no host of that
    // browser is connected, else when the answer has come or `timeout` has passed. Never
    // after the bridge is gone. A read goes to every connected host of that browser (one
    // per profile) and takes the answer from the focused window; a close or an open goes
    // to one host only: the one whose read was taken last.
    void exchange(const QString& bundleID, bridge::Message request,
                  std::chrono::milliseconds timeout, ExchangeDone done);
    // Exchanges under way.
    int pendingExchanges() const { return int(m_exchanges.size()); }

    // Who may connect; this user unless a test says otherwise.
    void setAllowedUid(uint32_t uid) { m_listener.setAllowedUid(uid); }
    // Connections held now, with or without a hello.
    int openConnections() const;

    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxWaitingForHello = 8;
    // Seconds; a real host says hello as soon as it is connected.
    static constexpr double kHelloDeadline = 5.0;
    static constexpr double kAcceptPause = UnixListener::kPauseAfterFailure;
    // Requests a host may leave unanswered before it counts as stuck.
    static constexpr int kMaxOutstanding = 64;

signals:
    // A host said hello or a connection went away.
    void connectionsChanged();

private:
    struct Connection;
    struct PendingExchange;

    BrowserBridge(QString folder, std::unique_ptr<Scheduler> ownScheduler,
                  std::unique_ptr<Clock> ownClock, Scheduler* scheduler, const Clock* clock,
                  QObject* parent);
    void take(int fd, const bridge::PeerCredentials& peer);
    // Schedules the next look at the hello deadlines, when one is due and none is set.
    void armHelloCheck();
    void checkHellos();
    void onReadable(Connection* connection);
    // Reads what the socket holds; false when the peer is gone.
    bool readAvailable(Connection& connection);
    // Handles the connection's complete frames; false on a breach.
    bool handleFrames(Connection& connection);
    // Without waiting: a host that cannot take a small frame at once is stuck.
    bool send(Connection& connection, const bridge::Message& message);
    void drop(Connection& connection);
    void sweep();
    // An exchange's answers so far: done when every host has answered or gone, or (a read)
    // a focused window's answer is in.
    void settle(qint64 serial);
    void finish(qint64 serial, bool timeUp);
    // Hands finished exchanges to their callers, outside any walk over the connections.
    void deliver();

    std::unique_ptr<Scheduler> m_ownScheduler;
    std::unique_ptr<Clock> m_ownClock;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    std::unique_ptr<BrowserProcessInfo> m_ownProcesses;
    const BrowserProcessInfo* m_processes;
    BridgeFocusReports m_focus;
    QString m_folder; // empty: the default, found when listening
    QString m_listenError;
    bool m_reported = false;
    UnixListener m_listener;
    bool m_helloCheckArmed = false;
    std::vector<std::unique_ptr<Connection>> m_connections;
    qint64 m_nextSerial = 0;
    qint64 m_nextId = 0;
    std::vector<std::unique_ptr<PendingExchange>> m_exchanges;
    qint64 m_nextExchange = 0;
    std::vector<std::pair<ExchangeDone, Exchange>> m_finished;
    bool m_delivering = false;
    // The connection whose read was last taken, by browser.
    QHash<QString, qint64> m_lastReader;

    mutable QMutex m_mutex;
    QHash<QString, int> m_connectedCount;      // guarded by m_mutex
    QHash<QString, qint64> m_disconnectedAtNs; // guarded by m_mutex
    std::atomic<qint64> m_listenedAtNs{-1};
};
