// The native host's relay between the browser's extension and the program, with a fake
// extension on one side and the real bridge, or a bare socket, on the other.

#include "platform/linux/bridge/NativeHostRelay.h"
#include "BridgeFixture.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using bridge::FrameReader;
using bridge::Message;
using bridge::Op;
using bridge::TabAnswer;
using namespace std::chrono_literals;

namespace {

// Runs a real relay between the fixture's bridge and a fake extension. A socket pair takes the
// place of the browser's pipes: the relay has one end on its own thread, the Peer the other. Tests
// call startRelay, wait for the bridge to report the connection where they need it, and end with
// stopRelay for the exit status.
class NativeHostRelayTest : public BridgeFixture {
protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_relayEnd = fds[0];
        m_browserEnd = fds[1];
    }
    void TearDown() override {
        // The relay's thread must be joined first, since run() uses the descriptor closed below
        // and the bridge that the base class takes down last.
        stopRelay();
        m_extension.reset();
        if (m_relayEnd >= 0)
            ::close(m_relayEnd);
        BridgeFixture::TearDown();
    }
    void startRelay(const QString& folder, Peer::Responder extension) {
        // The same descriptor twice, for reading and for writing, because a socket carries both
        // ways.
        m_relay = std::make_unique<NativeHostRelay>(kChromium, m_relayEnd, m_relayEnd, folder);
        // Keeps the wait for a new attempt at the bridge short, so that tests are not held up by
        // it.
        m_relay->setRetryInterval(10ms);
        m_thread = std::thread([this] { m_status = m_relay->run(); });
        m_extension = std::make_unique<Peer>(m_browserEnd, std::move(extension));
    }
    // The relay's exit status once the browser's side is done with it.
    int stopRelay() {
        // A second call finds nothing to join and returns the same status. TearDown can therefore
        // call this after a test already has.
        if (m_thread.joinable()) {
            // The end of the browser's input is what makes run() return. Joining without it would
            // wait forever on a relay that is still healthy.
            if (m_extension)
                m_extension->finishWriting();
            m_thread.join();
        }
        return m_status;
    }
    // Waits up to two seconds for the relay to end by itself. stopRelay could not show that,
    // because it ends the relay by closing its input.
    bool relayEnded() {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_status != -1)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    int m_relayEnd = -1;
    int m_browserEnd = -1;
    std::unique_ptr<NativeHostRelay> m_relay;
    std::unique_ptr<Peer> m_extension;
    std::thread m_thread;
    // Written by the relay's thread when run() returns and polled by the test's. It is -1 until
    // then, so run() must not return that value.
    std::atomic<int> m_status{-1};
};

TEST_F(NativeHostRelayTest, CarriesRequestsAndAnswersBothWays) {
    const TabAnswer tab{QStringLiteral("https://example.org/a"), 1, 2, true, 31};
    // Open is answered here, everything else by the fixture's answerReads. Tab 31 is the one the
    // close request below names.
    startRelay(m_folder, [tab](const Message& r) -> std::optional<Message> {
        if (r.op == Op::Open)
            return Message::openAnswer(r.id, true);
        return answerReads(tab)(r);
    });
    ASSERT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    for (int i = 0; i < 3; ++i) {
        const auto read = *exchangeNow(kChromium, readRequest());
        ASSERT_EQ(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
        EXPECT_EQ(read.answer.tab, tab);
    }
    const auto close = *exchangeNow(kChromium, closeRequest(31));
    EXPECT_TRUE(close.answer.closed);
    const QString page = QStringLiteral("https://example.org/b");
    const auto open = *exchangeNow(kChromium, Message::openRequest(0, page));
    EXPECT_TRUE(open.answer.opened);
    // The extension saw the relay's own ids, one after another, and what each request
    // carried.
    const auto seen = m_extension->received();
    // Three reads, one close and one open. The reads took ids 1 to 3, so the close at index 3
    // carries id 4.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[3].id, 4);
    EXPECT_EQ(seen[3].op, Op::Close);
    EXPECT_EQ(seen[3].tabID, 31);
    EXPECT_EQ(seen[4].op, Op::Open);
    EXPECT_EQ(seen[4].url, page);
    EXPECT_EQ(stopRelay(), 0);
}

// Each case is something a browser's side must not send. The relay has to end by itself with
// status 1, and not skip the bytes and carry on.
TEST_F(NativeHostRelayTest, EndsOnRefusedBrowserInput) {
    const QByteArray cases[] = {
        lengthHeader(uint32_t(bridge::kMaxBrowserFrame + 1)),
        bridge::encodeFrame("{\"type\":\"answer\",\"id\":5,\"closed\":true}"), // nothing asked
        frameOf(Message::request(1, Op::Read)),                                // wrong way
        frameOf(Message::hello(kChromium, 1)),
        bridge::encodeFrame("junk"),
    };
    for (const QByteArray& bytes : cases) {
        // Every case needs a new relay and socket pair, since the one before has ended. In the
        // first round this replaces what googletest had already set up.
        TearDown();
        SetUp();
        // The fixture object lives through all rounds. With the 1 of the previous case left in
        // place, relayEnded would return at once.
        m_status = -1;
        startRelay(m_folder, {});
        ASSERT_TRUE(m_extension->send(bytes));
        EXPECT_TRUE(relayEnded()) << bytes.left(60).toHex().constData();
        EXPECT_EQ(stopRelay(), 1);
    }
}

TEST_F(NativeHostRelayTest, AnswerOfTheWrongKindEndsIt) {
    // The id matches the pending read, so only the kind of answer is wrong. A matching id must not
    // be enough to pass it on.
    startRelay(m_folder, [](const Message& request) -> std::optional<Message> {
        return Message::closeAnswer(request.id, true); // a close answer to a read
    });
    ASSERT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    const auto read = *exchangeNow(kChromium, readRequest());
    EXPECT_NE(read.outcome, BrowserBridge::Exchange::Outcome::Answered);
    EXPECT_TRUE(relayEnded());
    EXPECT_EQ(stopRelay(), 1);
}

// A bare listening socket standing in for the program, to send what the program never would.
class FakeProgram {
public:
    // The folder has to exist and be private before the socket is bound in it, or the relay would
    // keep away. The path must fit into sun_path with a zero after it, which the zeroed address
    // supplies.
    explicit FakeProgram(const QString& folder) {
        bridge::ensurePrivateFolder(folder);
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(bridge::socketPath(folder));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
    }
    ~FakeProgram() { ::close(m_fd); }
    // The next connection and its first frame, waiting at most `wait`.
    std::optional<std::pair<int, Message>> accept(std::chrono::milliseconds wait) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, int(wait.count())) <= 0)
            return std::nullopt;
        const int fd = ::accept(m_fd, nullptr, nullptr);
        FrameReader reader(bridge::kMaxProgramFrame);
        char buffer[4096];
        // A frame may arrive in several pieces, so bytes are gathered until the reader has a whole
        // one.
        while (true) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return std::nullopt;
            reader.append(buffer, n);
            if (auto payload = reader.next()) {
                if (auto message = bridge::parseMessage(*payload))
                    return std::pair{fd, *message};
                return std::nullopt;
            }
        }
    }

private:
    int m_fd;
};

// True only for an orderly end of the stream. A byte arriving instead makes recv return 1, and a
// timeout counts as not closed.
bool closedWithin(int fd, std::chrono::milliseconds wait) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, int(wait.count())) <= 0)
        return false;
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// One relay goes through all cases. After each refused message it must drop the connection, then
// connect again and say hello, which is what the next round's accept waits for.
TEST(NativeHostRelayProgramSide, SaysHelloDropsARefusedMessageAndComesBack) {
    const QByteArray cases[] = {
        bridge::encodeFrame("{\"type\":\"request\",\"id\":1,\"op\":\"navigate\"}"),
        frameOf(Message::readAnswer(1, std::nullopt)),
        lengthHeader(uint32_t(bridge::kMaxProgramFrame + 1)),
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    FakeProgram program(folder);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    NativeHostRelay relay(kChrome, fds[0], fds[0], folder);
    relay.setRetryInterval(10ms);
    std::thread thread([&] { relay.run(); });
    for (const QByteArray& bytes : cases) {
        auto hello = program.accept(2000ms);
        ASSERT_TRUE(hello);
        // The relay runs in the test's own process, so the pid it announces is the test's.
        EXPECT_EQ(hello->second, Message::hello(kChrome, getpid()));
        ASSERT_TRUE(sendAll(hello->first, bytes));
        EXPECT_TRUE(closedWithin(hello->first, 2000ms)) << bytes.left(40).toHex().constData();
        ::close(hello->first);
    }
    // Nothing reached the browser's side.
    char c;
    // Below zero means that nothing is waiting. Zero would be a closed stream, and 1 a byte passed
    // on from a refused message.
    EXPECT_LT(recv(fds[1], &c, 1, MSG_DONTWAIT), 0);
    // Ends the relay's input so that run() returns, while the program's side is of no help: it
    // would go on being retried.
    shutdown(fds[1], SHUT_WR);
    thread.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(NativeHostRelayProgramSide, KeepsAwayFromAFolderOthersCanEnter) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("brisko-desk"));
    FakeProgram program(folder);
    // After FakeProgram, whose constructor makes the folder private. The mode 0711 lets others
    // enter without listing, and that alone must keep the relay from connecting.
    chmod(QFile::encodeName(folder).constData(), 0711);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    NativeHostRelay relay(kChromium, fds[0], fds[0], folder);
    relay.setRetryInterval(5ms);
    std::thread thread([&] { relay.run(); });
    // With a try every 5 ms, this leaves time for about twenty, none of which may connect.
    EXPECT_FALSE(program.accept(100ms));
    shutdown(fds[1], SHUT_WR);
    thread.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
