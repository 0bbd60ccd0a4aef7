// The program's side of the bridge: the listener, its connections and their deadlines, and
// the exchanges with fake native hosts on real sockets.

#include "platform/linux/bridge/BrowserBridge.h"
#include "BridgeFixture.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "TestFiles.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using bridge::Message;
using bridge::Op;
using bridge::TabAnswer;
using namespace std::chrono_literals;

namespace {

// Runs a real BrowserBridge against peers on Unix sockets, with the test playing the native hosts.
// A test connects peers through host() or connectedHost(), sends frames or lets a callback answer,
// then turns the event loop with pump(), waitUntil() or exchangeNow() until the bridge has
// reacted. Socket traffic takes real time, while deadlines run on m_scheduler and move only by
// advance(). A hello must carry the pid of the process that connected, so peers inside the test
// send getpid() and ForkedHost supplies a second pid. What browser stands behind a pid is set in
// m_hostProcesses.
class BrowserBridgeTest : public BridgeFixture {};

TEST_F(BrowserBridgeTest, ListensInAPrivateFolderOnAUserOnlySocket) {
    // 0700 keeps group and others from reaching anything in the folder; 0600 on the socket also
    // denies them the write permission that connecting needs.
    EXPECT_EQ(modeOf(m_folder), mode_t(0700));
    EXPECT_EQ(modeOf(m_bridge->socketPath()), mode_t(0600));
    EXPECT_TRUE(m_bridge->listeningFor().has_value());
}

TEST(BrowserBridgeFolder, LooseFolderIsTightenedAndStaleSocketReplaced) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // mkdir() is subject to the umask, so the loose mode is set explicitly to be the same on every
    // machine.
    chmod(QFile::encodeName(folder).constData(), 0755);
    {
        // This bridge has to be gone, and its socket file with it, before the stale file is made
        // below: bind() fails on a path that exists.
        BrowserBridge first(folder);
        ASSERT_TRUE(first.listen());
    }
    // A socket file left behind by a crash.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first because the memcpy below brings no terminator; the path has to be shorter than
    // sun_path for one to remain.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(bridge::socketPath(folder));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind() creates the file and closing the descriptor does not remove it, which leaves a socket
    // file that nobody listens on.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    BrowserBridge second(folder);
    EXPECT_TRUE(second.listen());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

TEST(BrowserBridgeNotice, BridgeThatCannotListenSaysSoOnceOnStderrAndOnTheDesktop) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    QFile file(folder); // a file where the folder goes
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qsizetype reported = 0;
    FakeNotifications notifications;
    {
        // The capture ends with this block, so what it counted is carried out in `reported` and
        // checked afterwards.
        const LogCapture log;
        FakeClock clock;
        FakeScheduler scheduler(clock);
        BrowserBridge bridge(folder, scheduler, clock);
        EXPECT_FALSE(bridge.listen());
        // listen() may log warnings of its own. Taking the count here and subtracting it leaves
        // those of the two reports: 2 before and 3 after would give 1.
        const qsizetype fromListening = log.warnings().size();
        bridge.reportNotListening(notifications);
        bridge.reportNotListening(notifications);
        reported = log.warnings().size() - fromListening;
    }
    // An assertion that stops the test, because the lines below read the first post and an empty
    // list has none.
    ASSERT_EQ(notifications.posts().size(), 1);
    EXPECT_EQ(notifications.posts()[0].title, QStringLiteral("Brisko can't see your browser"));
    EXPECT_TRUE(notifications.posts()[0].body.contains(QStringLiteral("browser")));
    EXPECT_FALSE(notifications.posts()[0].body.contains(QStringLiteral("Mac")));
    EXPECT_EQ(reported, 1);
}

TEST(BrowserBridgeFolder, RefusesAFileWhereTheSocketGoes) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    // The folder is made properly, so that the plain file at the socket's path is the only thing
    // in the way of listen().
    ASSERT_TRUE(bridge::ensurePrivateFolder(folder));
    QFile file(bridge::socketPath(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    BrowserBridge bridge(folder);
    EXPECT_FALSE(bridge.listen());
    // Replacing a stale socket must not extend to other files: what is no socket stays where it
    // is.
    EXPECT_TRUE(QFile::exists(bridge::socketPath(folder)));
}

TEST_F(BrowserBridgeTest, HelloConnectsTheBrowserUntilTheHostLeaves) {
    // The spy is set up before the host connects so that it sees both changes counted at the end,
    // one for the hello and one for the leaving.
    QSignalSpy changed(m_bridge.get(), &BrowserBridge::connectionsChanged);
    EXPECT_FALSE(m_bridge->isConnected(kChromium));
    connectedHost(kChromium);
    EXPECT_EQ(m_bridge->connectedBrowsers(), QStringList{kChromium});
    EXPECT_FALSE(m_bridge->isConnected(kChrome));
    // Letting go of the peers closes their sockets, and the bridge learns of it as the end of the
    // stream.
    m_peers.clear();
    EXPECT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(BrowserBridgeTest, ConnectionWithoutHelloConnectsNoBrowser) {
    Peer& silent = host(std::nullopt);
    // Nothing is supposed to happen, so there is no condition to wait for; twenty turns of the
    // event loop give the bridge its chance to react wrongly.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(m_bridge->connectedBrowsers().isEmpty());
    EXPECT_FALSE(silent.closedByOtherEnd());
}

TEST_F(BrowserBridgeTest, ConnectionsThatNeverSayHelloAreDroppedAtTheirDeadline) {
    struct Case {
        const char* scenario;
        QByteArray sent;
    };
    // A frame starts with a four-byte length. Cutting at 4 leaves the length alone, and cutting at
    // half leaves part of the message missing, so neither ever makes a complete hello.
    const QByteArray hello = frameOf(Message::hello(kChromium, getpid()));
    const Case cases[] = {
        {.scenario = "silent", .sent = {}},
        {.scenario = "half a hello", .sent = hello.left(hello.size() / 2)},
        {.scenario = "a length and nothing more", .sent = hello.left(4)},
    };
    std::vector<Peer*> idle;
    for (const Case& c : cases) {
        idle.push_back(&host(std::nullopt));
        if (!c.sent.isEmpty()) {
            ASSERT_TRUE(idle.back()->send(c.sent));
        }
    }
    Peer& greeted = connectedHost(kChrome);
    // All three idle peers and the greeted one must be accepted before the clock moves. One
    // accepted later would start its deadline later and still be open when the others are dropped.
    ASSERT_TRUE(waitUntil([&] { return m_bridge->openConnections() == 4; }));

    // Stops half a second short of the deadline, and the next advance goes half a second past it:
    // a deadline of 5 would be tried at 4.5 and at 5.5.
    m_scheduler.advance(BrowserBridge::kHelloDeadline - 0.5);
    pump();
    for (size_t i = 0; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->closedByOtherEnd()) << cases[i].scenario;
    m_scheduler.advance(1.0);
    for (size_t i = 0; i < idle.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return idle[i]->closedByOtherEnd(); })) << cases[i].scenario;

    // A host that has said hello may stay quiet for as long as its browser runs.
    m_scheduler.advance(3600);
    pump();
    EXPECT_FALSE(greeted.closedByOtherEnd());
    EXPECT_TRUE(m_bridge->isConnected(kChrome));
    // The three dropped connections are forgotten as well as closed, which leaves the greeted one.
    EXPECT_EQ(m_bridge->openConnections(), 1);
}

TEST_F(BrowserBridgeTest, FloodOfSilentConnectionsDoesNotLockTheHostOut) {
    std::vector<Peer*> flood;
    // Three times as many as the bridge holds. Pumping after each one has it accepted before the
    // next arrives, so the first in `flood` is also the oldest.
    for (int i = 0; i < 3 * BrowserBridge::kMaxConnections; ++i) {
        flood.push_back(&host(std::nullopt));
        pump();
    }
    Peer& real = host(Message::hello(kChromium, getpid()),
                      answerReads({QStringLiteral("https://a/"), 1, 1, true}));
    EXPECT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    EXPECT_EQ(exchangeNow(kChromium, readRequest())->outcome,
              BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_FALSE(real.closedByOtherEnd());
    // The oldest of those waiting made room; only a few are left holding descriptors.
    EXPECT_LE(m_bridge->openConnections(), BrowserBridge::kMaxWaitingForHello + 1);
    EXPECT_TRUE(flood.front()->closedByOtherEnd());
}

TEST_F(BrowserBridgeTest, RefusedFirstMessagesDropTheConnection) {
    // Each of these comes as the first message on a fresh connection. The last is only a length,
    // one byte over the limit with no body behind it, so the bridge has to drop it on the length
    // alone; waiting for the body would wait for ever.
    const QByteArray cases[] = {
        bridge::encodeFrame("garbage"),
        frameOf(Message::hello(kChromium, getpid() + 1)), // another process's pid
        // A host started for another extension, or for ours as another kind of browser
        // names it.
        frameOf(Message::hello(kChromium, getpid(), QStringLiteral("chrome-extension://aaaa/"))),
        frameOf(Message::hello(kFirefoxID, getpid(), QStringLiteral("evil@example.org"))),
        frameOf(
            Message::hello(kFirefoxID, getpid(), QString::fromLatin1(bridge::kExtensionOrigin))),
        frameOf(
            Message::hello(kChromium, getpid(), QString::fromLatin1(bridge::kFirefoxExtensionId))),
        frameOf(Message::request(1, Op::Read)),
        frameOf(Message::readAnswer(1, std::nullopt)),
        bridge::encodeFrame("{\"type\":\"hello\",\"bundleID\":\"com.apple.Safari\",\"pid\":" +
                            QByteArray::number(getpid()) + "}"),
        lengthHeader(uint32_t(bridge::kMaxProgramFrame + 1)),
    };
    for (const QByteArray& bytes : cases) {
        Peer& peer = host(std::nullopt);
        ASSERT_TRUE(peer.send(bytes));
        // The bytes are shown as hex because a frame begins with a binary length that would not
        // print.
        EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherEnd(); }))
            << bytes.left(80).toHex().constData();
        EXPECT_TRUE(m_bridge->connectedBrowsers().isEmpty());
    }
}

TEST_F(BrowserBridgeTest, HelloOfEachKindOfBrowserNamesItsOwnExtension) {
    connectedHost(kFirefoxID);
    connectedHost(kChromium);
    // Firefox said hello first and still comes second, so the list does not follow the order of
    // arrival.
    EXPECT_EQ(m_bridge->connectedBrowsers(), (QStringList{kChromium, kFirefoxID}));
}

TEST_F(BrowserBridgeTest, SecondHelloOrAnswerToNothingDrops) {
    // The connection already belongs to Chromium when a second hello names Chrome, and no request
    // numbered 99 was made on it.
    const Message cases[] = {Message::hello(kChrome, getpid()),
                             Message::readAnswer(99, std::nullopt)};
    for (const Message& m : cases) {
        Peer& peer = connectedHost(kChromium);
        ASSERT_TRUE(peer.send(m));
        EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherEnd(); }));
        // The next round connects the same browser again, so the old connection must be gone first
        // or it could be taken for the new one.
        EXPECT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
}

// A host in a process of its own, as a browser starts one: it says hello with its own pid
// and stays until the bridge closes the connection.
class ForkedHost {
public:
    // The hello needs the child's pid and allocates memory to build, which a child forked from a
    // threaded process must not do. The parent therefore builds it after fork() and hands it over
    // through the pipe, while the child connects and blocks until the bytes arrive.
    ForkedHost(const QString& socketPath, const QString& bundleID) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        // Encoded before the fork, for the child only copies the finished bytes.
        const QByteArray path = QFile::encodeName(socketPath);
        m_pid = fork();
        if (m_pid == 0) {
            // Only plain system calls from here: the test has threads. None of the test's
            // descriptors stays open in here (the bridge's own ends among them).
            for (int fd = 3; fd < 4096; ++fd) {
                if (fd != pipeFds[0])
                    ::close(fd);
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            // _exit() skips the destructors and exit handlers that the child inherited from the
            // test program.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                _exit(2);
            char buffer[4096];
            // One read is enough: the parent sends the hello in a single small write, which a pipe
            // delivers whole.
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0 || write(fd, buffer, size_t(n)) != n)
                _exit(3);
            // Whatever the bridge sends is thrown away unanswered. The loop ends when read() gives
            // 0 for a closed connection or -1 for a broken one.
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            _exit(0);
        }
        ::close(pipeFds[0]);
        const QByteArray hello = frameOf(Message::hello(bundleID, m_pid));
        EXPECT_EQ(write(pipeFds[1], hello.constData(), size_t(hello.size())), hello.size());
        ::close(pipeFds[1]);
    }
    // The check matters beyond tidiness: kill() with -1 signals every process the user may signal.
    // After the kill, waitpid() collects the child so that no zombie is left.
    ~ForkedHost() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The bridge closed the connection and the host ended.
    bool ended() {
        // WNOHANG makes this a poll that can be repeated. Once the child has been collected its
        // pid may be used again, so it is replaced by -1, which also tells later calls and the
        // destructor that nothing is left to do.
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid < 0;
    }

private:
    pid_t m_pid = -1;
};

TEST_F(BrowserBridgeTest, PeersThatNoBrowserStartedCannotLockTheHostOut) {
    // The test's own connections come from no browser; each says a valid hello.
    m_hostProcesses.setBrowserOfHost(getpid(), std::nullopt);
    std::vector<Peer*> impostors;
    // As many as the bridge has places: were they kept, the real host would find none free.
    for (int i = 0; i < BrowserBridge::kMaxConnections; ++i) {
        impostors.push_back(&host(Message::hello(kChromium, getpid())));
        pump();
    }
    for (Peer* peer : impostors)
        EXPECT_TRUE(waitUntil([&] { return peer->closedByOtherEnd(); }));
    EXPECT_TRUE(m_bridge->connectedBrowsers().isEmpty());

    // The forked host has a pid of its own, so what was set above for getpid() does not touch it.
    ForkedHost real(m_bridge->socketPath(), kChromium);
    EXPECT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    EXPECT_FALSE(real.ended());
}

TEST_F(BrowserBridgeTest, FullBridgeMakesRoomOnlyByHostsWhoseBrowserHasGone) {
    std::vector<Peer*> hosts;
    for (int i = 0; i < BrowserBridge::kMaxConnections; ++i) {
        hosts.push_back(&host(Message::hello(kChrome, getpid())));
        pump();
    }
    // The count shows that every place is taken, the second condition that hellos have been read
    // too. Both must hold before the late host tries.
    ASSERT_TRUE(waitUntil([&] {
        return m_bridge->openConnections() == BrowserBridge::kMaxConnections &&
               m_bridge->isConnected(kChrome);
    }));
    {
        // Every browser still runs: no room.
        ForkedHost late(m_bridge->socketPath(), kChromium);
        // The child ends when its connection is closed, which makes its end the visible sign of a
        // refusal.
        EXPECT_TRUE(waitUntil([&] { return late.ended(); }));
        EXPECT_FALSE(m_bridge->isConnected(kChromium));
    }
    // The browser behind the test's hosts has gone.
    m_hostProcesses.setBrowserOfHost(getpid(), std::nullopt);
    // The bridge is still full here. This arrival makes it look again at hosts it admitted while
    // their browser ran; they share one pid, so all of them go.
    ForkedHost newcomer(m_bridge->socketPath(), kChromium);
    EXPECT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    EXPECT_FALSE(newcomer.ended());
    EXPECT_FALSE(m_bridge->isConnected(kChrome));
    for (Peer* peer : hosts)
        EXPECT_TRUE(waitUntil([&] { return peer->closedByOtherEnd(); }));
}

TEST_F(BrowserBridgeTest, PeerOfAnotherUserIsDropped) {
    // The test cannot change its own user, so the bridge is told to expect another one, and an
    // otherwise valid hello comes from the wrong side.
    m_bridge->setAllowedUid(getuid() + 1);
    Peer& peer = host(Message::hello(kChromium, getpid()));
    EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherEnd(); }));
    EXPECT_FALSE(m_bridge->isConnected(kChromium));
}

TEST_F(BrowserBridgeTest, ExchangeCarriesTheAnswer) {
    const TabAnswer tab{QStringLiteral("https://www.youtube.com/shorts/x"), 2, 3, true};
    connectedHost(kChromium, answerReads(tab));
    const auto read = *exchangeNow(kChromium, readRequest());
    ASSERT_EQ(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_EQ(read.answer.tab, tab);
    const auto close = *exchangeNow(kChromium, closeRequest());
    ASSERT_EQ(close.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_TRUE(close.answer.closed);
    // Chrome never said hello, so there is no connection to ask.
    EXPECT_EQ(exchangeNow(kChrome, readRequest())->outcome,
              BrowserBridge::Exchange::Outcome::NotConnected);
}

TEST_F(BrowserBridgeTest, SilentHostTimesOutWithinTheBoundAndItsLateAnswerIsLetGo) {
    // Atomic because the peer's callback writes and reads these while the test does too. An id of
    // 0 means that no request has reached the host yet.
    std::atomic<bool> answer{false};
    std::atomic<qint64> lastId{0};
    Peer& peer = connectedHost(kChromium, [&](const Message& request) -> std::optional<Message> {
        lastId = request.id;
        if (!answer)
            return std::nullopt;
        return Message::readAnswer(request.id, std::nullopt);
    });
    std::optional<BrowserBridge::Exchange> result;
    m_bridge->exchange(kChromium, readRequest(), 100ms,
                       [&](const BrowserBridge::Exchange& e) { result = e; });
    // The request must have arrived before time moves, since its id is needed for the late answer.
    ASSERT_TRUE(waitUntil([&] { return lastId != 0; }));
    pump();
    // 0.099 and then 0.001 make exactly the 100 ms allowed: nothing at 99, timed out at 100.
    m_scheduler.advance(0.099);
    EXPECT_FALSE(result) << "its time is not up yet";
    m_scheduler.advance(0.001);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, BrowserBridge::Exchange::Outcome::TimedOut);
    EXPECT_EQ(m_bridge->pendingExchanges(), 0);

    // The late answer to the first request comes in now; it is no breach.
    ASSERT_TRUE(peer.send(Message::readAnswer(lastId, std::nullopt)));
    answer = true;
    const auto next = *exchangeNow(kChromium, readRequest());
    EXPECT_EQ(next.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_FALSE(peer.closedByOtherEnd());
}

TEST_F(BrowserBridgeTest, HostLeavingDuringTheExchangeIsDropped) {
    Peer& peer = connectedHost(
        kChromium, [&](const Message&) -> std::optional<Message> { return std::nullopt; });
    // exchangeNow() keeps the test's own thread busy, so the host leaves from another. The pause
    // lets the request go out first.
    std::thread leave([&] {
        std::this_thread::sleep_for(20ms);
        peer.finishWriting();
    });
    const auto result = *exchangeNow(kChromium, readRequest());
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program.
    leave.join();
    EXPECT_EQ(result.outcome, BrowserBridge::Exchange::Outcome::Dropped);
    EXPECT_FALSE(m_bridge->isConnected(kChromium));
    // The 99 makes a missing value fail the comparison. Chrome, which was never connected, has no
    // such time at all.
    EXPECT_LT(m_bridge->disconnectedFor(kChromium).value_or(99), 1.0);
    EXPECT_FALSE(m_bridge->disconnectedFor(kChrome));
}

TEST_F(BrowserBridgeTest, ReadTakesTheFocusedProfileAndTheCloseGoesThere) {
    const TabAnswer front{QStringLiteral("https://front/"), 1, 1, true};
    const TabAnswer back{QStringLiteral("https://back/"), 1, 1, false};
    Peer& focused = connectedHost(kChromium, answerReads(front));
    Peer& other = host(Message::hello(kChromium, getpid()), answerReads(back));
    // Two profiles of one browser count once in this list, so it can be satisfied by the first
    // hello alone.
    EXPECT_TRUE(waitUntil([&] { return m_bridge->connectedBrowsers().size() == 1; }));
    // Let the second hello in too.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const auto read = *exchangeNow(kChromium, readRequest());
    ASSERT_EQ(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_EQ(read.answer.tab, front);
    // The close request names no profile; the bridge has to remember which connection gave the
    // answer that the last read returned.
    const auto close = *exchangeNow(kChromium, closeRequest());
    ASSERT_EQ(close.outcome, BrowserBridge::Exchange::Outcome::Answered);
    const auto closesTo = [](const Peer& p) {
        int n = 0;
        // The comparison adds 1 for a close and 0 for anything else.
        for (const Message& m : p.received())
            n += m.op == Op::Close;
        return n;
    };
    EXPECT_EQ(closesTo(focused), 1);
    EXPECT_EQ(closesTo(other), 0);
}

} // namespace
