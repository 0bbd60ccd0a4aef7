// The program's two sockets (the one-instance socket and the browser bridge) when the
// process runs out of descriptors, and under a low descriptor limit with a flood of
// connections from another process.

#include "FakeBrowserProcesses.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "app/SingleInstance.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");

// Measures real time and does not move the fake clock, so a pause set on the fake scheduler lasts
// until a test advances it, however long this waits.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Processor time of the whole process over all its threads. Time spent asleep does not count,
// which separates a waiting loop from a spinning one.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop, sleeping while nothing happens, and gives the CPU time it took.
double cpuWhileIdling(int ms) {
    const double start = cpuSeconds();
    // A nested loop sleeps until something happens. waitFor() would not do here, since it calls
    // processEvents() over and over and uses processor time itself.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - start;
}

int highestOpenDescriptor() {
    // Starts at the standard error stream, so the result is at least 2.
    int highest = 2;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}

// No descriptor is left to open.
bool outOfDescriptors() {
    // A probe that is closed again at once. Only EMFILE, the process's own limit, counts as
    // running out; another error gives false.
    const int fd = dup(STDERR_FILENO);
    if (fd < 0)
        return errno == EMFILE;
    ::close(fd);
    return false;
}

// The path must fit into sun_path with a zero byte to spare: the copy brings no terminator and
// relies on the zero-filled struct for it.
sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    return address;
}

// For a Unix stream socket this succeeds as soon as the connection is queued at the listener,
// before it is accepted. The tests use that to connect while the listener cannot accept.
bool connectSocket(int fd, const QString& path) {
    const sockaddr_un address = addressOf(path);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Uses lstat, so a symbolic link to a socket does not count.
bool isSocketFile(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Leaves the process `headroom` descriptors to open: the gaps below the highest open one
// are filled and the soft limit lowered. Gives everything back when it goes.
class LowDescriptorLimit {
public:
    // With 20 as the highest open descriptor and a headroom of 8, the gaps below 20 are filled and
    // the limit becomes 29. The numbers 21 to 28 remain, which is 8.
    explicit LowDescriptorLimit(int headroom) {
        const int highest = highestOpenDescriptor();
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // The system hands out the lowest free number, so the first one above the highest
            // means that no gap is left.
            if (fd < 0 || fd > highest) {
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            m_fillers.push_back(fd);
        }
        // Saved before the change for the destructor. The hard limit stays as it was, which lets
        // an ordinary process raise the soft one again.
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = rlim_t(highest + 1 + headroom);
        m_ok = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~LowDescriptorLimit() {
        setrlimit(RLIMIT_NOFILE, &m_saved);
        for (int fd : m_fillers)
            ::close(fd);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
    std::vector<int> m_fillers;
};

// Takes every descriptor the process may still open, until released.
class DescriptorHog {
public:
    // The limit is lowered first, so the loop ends after a handful of descriptors and not at the
    // system's usual limit.
    DescriptorHog() : m_limit(8) {
        int fd;
        while ((fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
            m_fds.push_back(fd);
        // Read directly after the failed open, before another call can change errno. The loop ends
        // on any error, and this tells the wanted one apart.
        m_exhausted = errno == EMFILE;
    }
    ~DescriptorHog() { release(); }
    // Clearing the list makes a second call do nothing, so the destructor may follow an explicit
    // release without closing numbers that have since been reused.
    void release() {
        for (int fd : m_fds)
            ::close(fd);
        m_fds.clear();
    }
    bool exhausted() const { return m_limit.ok() && m_exhausted; }

private:
    // Declared first so that it is in force before the constructor body opens anything, and lifted
    // after the destructor has released the descriptors.
    LowDescriptorLimit m_limit;
    std::vector<int> m_fds;
    bool m_exhausted = false;
};

class OutOfDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_folder = m_tmp.path() + QStringLiteral("/run");
    }
    QTemporaryDir m_tmp;
    QString m_folder;
    FakeClock m_clock;
    FakeScheduler m_scheduler{m_clock};
};

// Spinning on the failing accept would take all of the 300 ms; a pause takes next to none.
constexpr double kIdleCpuBound = 0.1;

// A start that arrives while no descriptor is free must neither make the listener spin nor cost it
// its socket file, and it must be served after the pause.
TEST_F(OutOfDescriptors, InstanceSocketPausesAndStaysWhileNoConnectionCanBeTaken) {
    SingleInstance first(m_folder, m_scheduler, m_clock);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    const QString socketPath = m_folder + QStringLiteral("/instance");
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    // Opened before the hog takes the rest, since no socket could be made afterwards.
    const int second = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        DescriptorHog hog;
        ASSERT_TRUE(hog.exhausted());
        ASSERT_TRUE(connectSocket(second, socketPath));
        const QByteArray message = SingleInstance::reopenMessage();
        // The connection is queued but not accepted, so the system holds the message until the
        // listener reads it. MSG_NOSIGNAL turns a closed peer into an error return instead of a
        // SIGPIPE that would end the test.
        send(second, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        EXPECT_LT(cpuWhileIdling(300), kIdleCpuBound);
        EXPECT_TRUE(isSocketFile(socketPath));
    }
    EXPECT_TRUE(isSocketFile(socketPath));
    // Once the pause is over the waiting start is taken in.
    m_scheduler.advance(SingleInstance::kAcceptPause);
    EXPECT_TRUE(waitFor([&] { return reopen.count() == 1; }));
    ::close(second);
    // A further start shows that the listener takes connections normally again and has not just
    // worked off the one that waited.
    SingleInstance third(m_folder, m_scheduler, m_clock);
    EXPECT_EQ(third.claim(), SingleInstance::Role::Secondary);
    EXPECT_TRUE(waitFor([&] { return reopen.count() == 2; }));
}

TEST_F(OutOfDescriptors, BridgePausesAndStaysWhileNoConnectionCanBeTaken) {
    BrowserBridge bridge(m_folder, m_scheduler, m_clock);
    FakeBrowserProcesses hosts; // the test's own hello counts as a browser's host
    bridge.setProcesses(hosts);
    ASSERT_TRUE(bridge.listen());
    const int host = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        DescriptorHog hog;
        ASSERT_TRUE(hog.exhausted());
        ASSERT_TRUE(connectSocket(host, bridge.socketPath()));
        const QByteArray hello = bridge::encodeFrame(
            bridge::serializeMessage(bridge::Message::hello(kChromium, getpid())));
        send(host, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
        EXPECT_LT(cpuWhileIdling(300), kIdleCpuBound);
        EXPECT_TRUE(isSocketFile(bridge.socketPath()));
    }
    m_scheduler.advance(BrowserBridge::kAcceptPause);
    EXPECT_TRUE(waitFor([&] { return bridge.isConnected(kChromium); }));
    ::close(host);
}

// Another process opens connections to both sockets as fast as it can and keeps them.
class Flooder {
public:
    Flooder(const QString& first, const QString& second, int each) {
        // Built before the fork, because converting the paths allocates memory, which the child
        // must not do.
        const sockaddr_un targets[2] = {addressOf(first), addressOf(second)};
        int done[2];
        // One pipe tells the parent that the child is done, the other holds the child until the
        // parent lets go. If either fails, m_pid stays -1 and started() gives false.
        if (pipe2(done, O_CLOEXEC) != 0 || pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only system calls from here on: the child of a threaded process.
            ::close(done[0]);
            ::close(m_stop[1]);
            // Alternates between the two sockets, so both are under load at the same time. The
            // connections stay open until the child ends.
            for (int i = 0; i < each; ++i) {
                for (const sockaddr_un& target : targets) {
                    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                    if (fd >= 0)
                        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
                }
            }
            char c = 'x';
            (void)!::write(done[1], &c, 1);
            (void)!::read(m_stop[0], &c, 1); // until the test lets go
            // Leaves without running exit handlers or flushing buffers, which are copies of the
            // parent's.
            _exit(0);
        }
        ::close(done[1]);
        ::close(m_stop[0]);
        m_done = done[0];
    }
    ~Flooder() {
        if (m_pid > 0) {
            ::close(m_stop[1]);
            kill(m_pid, SIGKILL); // it may still hang in a connect nobody takes
            int status = 0;
            // Collects the ended child, so that no zombie process stays behind.
            waitpid(m_pid, &status, 0);
        }
        if (m_done >= 0)
            ::close(m_done);
    }
    bool started() const { return m_pid > 0; }
    bool finished() const {
        // Asks without waiting. The pipe also becomes ready when the child dies and its end
        // closes, so a test does not wait out its full time for a child that is gone.
        pollfd pfd{m_done, POLLIN, 0};
        return poll(&pfd, 1, 0) > 0;
    }

private:
    pid_t m_pid = -1;
    int m_stop[2] = {-1, -1};
    int m_done = -1;
};

TEST_F(OutOfDescriptors, FloodUnderALowLimitLeavesBothSocketsWorking) {
    SingleInstance first(m_folder, m_scheduler, m_clock);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    BrowserBridge bridge(m_folder, m_scheduler, m_clock);
    FakeBrowserProcesses hosts; // the test's own hello counts as a browser's host
    bridge.setProcesses(hosts);
    ASSERT_TRUE(bridge.listen());
    const QString instancePath = m_folder + QStringLiteral("/instance");

    const LowDescriptorLimit low(48);
    ASSERT_TRUE(low.ok());
    Flooder flood(instancePath, bridge.socketPath(), 200);
    ASSERT_TRUE(flood.started());
    bool ranOut = false;
    EXPECT_TRUE(waitFor(
        [&] {
            ranOut = ranOut || outOfDescriptors();
            return flood.finished();
        },
        20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranOut || outOfDescriptors());

    // A second start still gets through, and so does a browser's host.
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    SingleInstance second(m_folder, m_scheduler, m_clock);
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
    EXPECT_TRUE(waitFor([&] { return reopen.count() == 1; }));
    const int host = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(connectSocket(host, bridge.socketPath()));
    const QByteArray hello =
        bridge::encodeFrame(bridge::serializeMessage(bridge::Message::hello(kChromium, getpid())));
    send(host, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
    EXPECT_TRUE(waitFor([&] { return bridge.isConnected(kChromium); }));
    ::close(host);
    EXPECT_TRUE(isSocketFile(instancePath));
    EXPECT_TRUE(isSocketFile(bridge.socketPath()));
}

} // namespace
