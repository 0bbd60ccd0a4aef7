#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Clock;
class QSocketNotifier;
class Scheduler;
class UnixListener;

// One instance per user. The first process holds a lock on our private runtime folder (the
// browser bridge's), which the kernel lets go when the process ends, and listens on a
// socket there; a later one sends the fixed reopen message there and leaves, and leaves
// too when the running one cannot be reached.
//
// A connection has kIdleDeadline seconds to deliver the message, and at most
// kMaxConnections are held (a new one pushes out the oldest): idle connections cannot
// eat the program's descriptors.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` defaults to the program's private runtime folder, shared with the browser
    // bridge. Deadlines run on `scheduler` and `clock`; without them on timers and a
    // clock of its own.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    SingleInstance(QString folder, Scheduler& scheduler, const Clock& clock,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Failed };
    // Becomes the primary instance, or tells the running one to reopen.
    Role claim();

    // Connections held now.
    int openConnections() const;

    static QByteArray reopenMessage() { return QByteArrayLiteral("brisko-desk:reopen\n"); }

    static constexpr int kMaxConnections = 8;
    static constexpr double kIdleDeadline = 2.0;
    static constexpr double kAcceptPause = 1.0;

signals:
    // Another start of the program asked this one to reopen.
    void reopenRequested();

private:
    struct Connection;

    enum class Lock { Taken, HeldElsewhere, Failed };
    Lock lockFolder();

    SingleInstance(QString folder, std::unique_ptr<Scheduler> ownScheduler,
                   std::unique_ptr<Clock> ownClock, Scheduler* scheduler, const Clock* clock,
                   QObject* parent);
    void take(int fd);
    void onReadable(qint64 serial);
    void drop(Connection& connection);
    void armIdleCheck();
    void checkIdle();

    std::unique_ptr<Scheduler> m_ownScheduler;
    std::unique_ptr<Clock> m_ownClock;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    QString m_folder;
    // The private folder, open and locked while this is the running instance.
    int m_lockFd = -1;
    std::unique_ptr<UnixListener> m_listener;
    std::vector<std::unique_ptr<Connection>> m_connections;
    qint64 m_nextSerial = 0;
    bool m_idleCheckArmed = false;
};
