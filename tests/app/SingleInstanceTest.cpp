// The one-instance socket against connections that come and then say nothing, a flood of
// them, and a running instance that cannot be reached.

#include "app/SingleInstance.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "UnixSockets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the event loop in turns of at most 20 ms until the condition holds or the real time is up.
// The condition is asked once more at the end, so it may be called many times and must bear that.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// For checks that something did not happen, where there is no condition to wait for. Several
// rounds are run because handling one event can post another.
void pump() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The other end has closed: end of file, or the connection was reset.
bool closedByOtherEnd(int fd, int waitMs = 0) {
    // A closed connection also polls as readable, so a timeout means it is still open and quiet.
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, waitMs) <= 0)
        return false;
    char c;
    // Zero bytes is end of file. A positive count is data from a peer that is still there, so it
    // does not count as closed.
    const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

class RunningInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_folder = m_tmp.path() + QStringLiteral("/run");
        m_first = std::make_unique<SingleInstance>(m_folder, m_scheduler, m_clock);
        ASSERT_EQ(m_first->claim(), SingleInstance::Role::Primary);
    }
    // The client ends are the test's own descriptors; they are closed before the instance that
    // accepted them goes.
    void TearDown() override {
        for (int fd : m_clients)
            ::close(fd);
        m_first.reset();
    }
    QString socketPath() const { return m_folder + QStringLiteral("/instance"); }
    int client() {
        const int fd = connectTo(socketPath());
        EXPECT_GE(fd, 0);
        m_clients.push_back(fd);
        return fd;
    }

    QTemporaryDir m_tmp;
    QString m_folder;
    FakeClock m_clock;
    // Built on m_clock, so it has to be declared after it; m_first uses both and comes later
    // still.
    FakeScheduler m_scheduler{m_clock};
    std::unique_ptr<SingleInstance> m_first;
    std::vector<int> m_clients;
};

TEST_F(RunningInstance, ConnectionThatDoesNotFinishItsMessageIsClosedAtItsDeadline) {
    struct Case {
        const char* scenario;
        QByteArray sent;
    };
    const Case cases[] = {
        {.scenario = "silent", .sent = {}},
        {.scenario = "half the message", .sent = SingleInstance::reopenMessage().left(9)},
        {.scenario = "no end of line", .sent = SingleInstance::reopenMessage().chopped(1)},
    };
    // The spy is in place before anything is sent, so a reopen wrongly raised by an unfinished
    // message would be counted.
    QSignalSpy reopen(m_first.get(), &SingleInstance::reopenRequested);
    std::vector<int> fds;
    for (const Case& c : cases) {
        fds.push_back(client());
        send(fds.back(), c.sent.constData(), size_t(c.sent.size()), MSG_NOSIGNAL);
    }
    // All three must be accepted before the fake time moves, or a deadline could start later than
    // the test assumes.
    ASSERT_TRUE(waitFor([&] { return m_first->openConnections() == 3; }));

    // Half a second short of the deadline all must still be open; the 1.0 s step further down then
    // ends half a second past it.
    m_scheduler.advance(SingleInstance::kIdleDeadline - 0.5);
    pump();
    for (size_t i = 0; i < fds.size(); ++i)
        EXPECT_FALSE(closedByOtherEnd(fds[i])) << cases[i].scenario;
    m_scheduler.advance(1.0);
    for (size_t i = 0; i < fds.size(); ++i) {
        EXPECT_TRUE(waitFor([&] { return closedByOtherEnd(fds[i]); })) << cases[i].scenario;
    }
    EXPECT_EQ(m_first->openConnections(), 0);
    EXPECT_EQ(reopen.count(), 0);
}

TEST_F(RunningInstance, FloodOfIdleConnectionsHoldsFewDescriptorsAndLeavesRoomForASecondStart) {
    // Six times the limit, with the event loop run after each connection so that the instance can
    // accept it and make room.
    for (int i = 0; i < 6 * SingleInstance::kMaxConnections; ++i) {
        client();
        pump();
    }
    EXPECT_LE(m_first->openConnections(), SingleInstance::kMaxConnections);
    // The oldest went first to make room.
    EXPECT_TRUE(waitFor([&] { return closedByOtherEnd(m_clients.front()); }));

    QSignalSpy reopen(m_first.get(), &SingleInstance::reopenRequested);
    // Uses the same folder while the idle connections are still held: it must find the lock taken,
    // and its message must get through exactly once.
    SingleInstance second(m_folder, m_scheduler, m_clock);
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
    EXPECT_TRUE(waitFor([&] { return reopen.count() == 1; }));
}

TEST_F(RunningInstance, SecondStartLeavesEvenWhenTheRunningOneCannotBeReached) {
    // Its socket is gone (a cleaner of /tmp, say): the lock still says who runs, and two
    // instances would write one preferences file.
    ASSERT_EQ(unlink(QFile::encodeName(socketPath()).constData()), 0);
    SingleInstance second(m_folder, m_scheduler, m_clock);
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
}

// ---- what a start finds in the folder ---------------------------------------------------

struct LeftBehind {
    const char* scenario;
    // Puts what an earlier run, a crash or someone else left into the private folder.
    std::function<void(const QString& folder)> make;
};

bool makeLock(const QString& folder, const QByteArray& content, mode_t mode = 0600) {
    const QString lock = folder + QStringLiteral("/instance.lock");
    QFile f(lock);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    f.close();
    return ::chmod(QFile::encodeName(lock).constData(), mode) == 0;
}

// Nothing that is left in the folder stops a start: only a running instance does.
TEST(SingleInstanceStart, NothingLeftBehindByAnotherRunKeepsTheProgramFromStarting) {
    const LeftBehind cases[] = {
        {.scenario = "an empty lock file",
         .make = [](const QString& f) { ASSERT_TRUE(makeLock(f, "")); }},
        {.scenario = "a lock file nobody may read",
         .make = [](const QString& f) { ASSERT_TRUE(makeLock(f, "", 0)); }},
        {.scenario = "a lock naming another host",
         .make =
             [](const QString& f) {
                 ASSERT_TRUE(makeLock(f, QByteArray::number(getpid()) +
                                             "\nbrisko-desk\nelsewhere.example\n"));
             }},
        {.scenario = "a lock that is a dangling link",
         .make =
             [](const QString& f) {
                 ASSERT_EQ(::symlink("/nonexistent/instance.lock",
                                     QFile::encodeName(f + "/instance.lock").constData()),
                           0);
             }},
        {.scenario = "a lock of a run that is gone, and its socket",
         .make =
             [](const QString& f) {
                 ASSERT_TRUE(makeLock(f, "2147483000\nbrisko-desk\n"));
                 // Bound and closed: the socket file stays, nobody listens.
                 const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 const QByteArray p = QFile::encodeName(f + "/instance");
                 std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
                 ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                 ::close(fd);
             }},
    };
    for (const LeftBehind& c : cases) {
        SCOPED_TRACE(c.scenario);
        QTemporaryDir tmp;
        const QString folder = tmp.path() + QStringLiteral("/run");
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        c.make(folder);
        FakeClock clock;
        FakeScheduler scheduler{clock};
        SingleInstance first(folder, scheduler, clock);
        const SingleInstance::Role role = first.claim();
        EXPECT_EQ(role, SingleInstance::Role::Primary);
        if (role != SingleInstance::Role::Primary)
            continue;
        // It is the running one now: a second start reaches it and leaves.
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        SingleInstance second(folder, scheduler, clock);
        EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
        EXPECT_TRUE(waitFor([&] { return reopen.count() == 1; }));
    }
}

// A program the running one starts (a browser for the undo, say) does not keep it locked.
TEST(SingleInstanceStart, TheLockIsNotHandedToProgramsItStarts) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/run");
    FakeClock clock;
    FakeScheduler scheduler{clock};
    auto running = std::make_unique<SingleInstance>(folder, scheduler, clock);
    ASSERT_EQ(running->claim(), SingleInstance::Role::Primary);
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Until the exec the child is a copy of us, lock and all.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(child);
    ASSERT_TRUE(waitFor([&] {
        QFile f(comm);
        return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("sleep");
    }));
    running.reset();
    SingleInstance after(folder, scheduler, clock);
    EXPECT_EQ(after.claim(), SingleInstance::Role::Primary);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
