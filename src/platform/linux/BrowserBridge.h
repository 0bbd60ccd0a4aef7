#pragma once

#include "platform/linux/BridgeProtocol.h"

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

class QSocketNotifier;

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
// answers the requests sent to it. Any other message drops the connection.
//
// Lives on the main thread. `exchange` blocks on the connections' sockets alone and
// never runs the event loop.
class BrowserBridge : public QObject, public BridgeState {
    Q_OBJECT
public:
    // `folder` defaults to $XDG_RUNTIME_DIR/brisko-desk.
    explicit BrowserBridge(QString folder = {}, QObject* parent = nullptr);
    ~BrowserBridge() override;

    // Makes the folder (mode 0700) and starts listening (socket mode 0600).
    bool listen();
    bool isListening() const { return m_listenFd >= 0; }
    QString socketPath() const;

    bool isConnected(const QString& bundleID) const override;
    std::optional<double> listeningFor() const override;
    std::optional<double> disconnectedFor(const QString& bundleID) const override;
    QStringList connectedBrowsers() const;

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
    // Sends a request to the browser's host and waits for its answer, at most `timeout`.
    // A read goes to every connected host of that browser (one per profile) and takes the
    // answer from the focused window; a close goes to one host only: the one whose read
    // was taken last.
    Exchange exchange(const QString& bundleID, bridge::Op op, std::chrono::milliseconds timeout);

    // Who may connect; this user unless a test says otherwise.
    void setAllowedUid(uint32_t uid) { m_allowedUid = uid; }

    static constexpr int kMaxConnections = 32;
    // Requests a host may leave unanswered before it counts as stuck.
    static constexpr int kMaxOutstanding = 64;

signals:
    // A host said hello or a connection went away.
    void connectionsChanged();

private:
    struct Connection;

    void acceptPending();
    void onReadable(Connection* connection);
    // Reads what the socket holds; false when the peer is gone.
    bool readAvailable(Connection& connection);
    // Handles the connection's complete frames; false on a breach. Answers to `awaitedId`
    // are handed to `onAnswer` instead of being dropped as late.
    bool handleFrames(Connection& connection, qint64 awaitedId,
                      const std::function<void(const bridge::Message&)>& onAnswer);
    bool send(Connection& connection, const bridge::Message& message,
              std::chrono::steady_clock::time_point deadline);
    void drop(Connection& connection);
    void sweep();

    QString m_folder;
    uint32_t m_allowedUid;
    int m_listenFd = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    qint64 m_nextSerial = 0;
    qint64 m_nextId = 0;
    // The connection whose read was last taken, by browser.
    QHash<QString, qint64> m_lastReader;

    mutable QMutex m_mutex;
    QHash<QString, int> m_connectedCount;      // guarded by m_mutex
    QHash<QString, qint64> m_disconnectedAtNs; // guarded by m_mutex
    std::atomic<qint64> m_listenedAtNs{-1};
};
