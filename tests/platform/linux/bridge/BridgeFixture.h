#pragma once

// What the bridge's tests share: fake hosts and extensions on real sockets, processes set
// by hand, and a listening bridge on the fake clock.

#include "BundleIDs.h"
#include "FakeBrowserProcesses.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "UnixSockets.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline QByteArray frameOf(const bridge::Message& message) {
    return bridge::encodeFrame(bridge::serializeMessage(message));
}

inline QByteArray lengthHeader(uint32_t length) {
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
}

// Spins the event loop until `done` holds or two seconds pass.
inline bool waitUntil(const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

inline bool sendAll(int fd, const QByteArray& bytes) {
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// One end of a framed connection, read by a thread of its own: a fake native host on the
// program's side, or a fake extension on the relay's side. Requests it receives are kept
// and handed to `respond`; an answer it gives is sent back.
class Peer {
public:
    using Responder = std::function<std::optional<bridge::Message>(const bridge::Message&)>;

    explicit Peer(int fd, Responder respond = {}) : m_fd(fd), m_respond(std::move(respond)) {
        if (m_fd >= 0)
            m_thread = std::thread([this] { loop(); });
    }
    ~Peer() {
        if (m_fd >= 0)
            shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes) { return sendAll(m_fd, bytes); }
    bool send(const bridge::Message& message) { return send(frameOf(message)); }
    // The other end closed the connection.
    bool closedByOtherEnd() const { return m_closed.load(); }
    std::vector<bridge::Message> received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Closes our sending side only (end of input for the other end).
    void finishWriting() { shutdown(m_fd, SHUT_WR); }

private:
    void loop() {
        bridge::FrameReader reader(bridge::kMaxBrowserFrame);
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                return;
            }
            reader.append(buffer, n);
            while (auto payload = reader.next()) {
                const auto message = bridge::parseMessage(*payload);
                if (!message)
                    continue;
                {
                    std::lock_guard lock(m_mutex);
                    m_received.push_back(*message);
                }
                if (m_respond) {
                    if (const auto answer = m_respond(*message))
                        sendAll(m_fd, frameOf(*answer));
                }
            }
        }
    }

    int m_fd;
    Responder m_respond;
    std::thread m_thread;
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_mutex;
    std::vector<bridge::Message> m_received;
};

inline Peer::Responder answerReads(bridge::TabAnswer tab) {
    return [tab](const bridge::Message& request) -> std::optional<bridge::Message> {
        if (request.op == bridge::Op::Read)
            return bridge::Message::readAnswer(request.id, tab);
        return bridge::Message::closeAnswer(request.id, true);
    };
}

// The program's bridge listening in a folder of the test's own, and the fake hosts that
// connect to it.
class BridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("brisko-desk"));
        m_bridge = std::make_unique<BrowserBridge>(m_folder, m_scheduler, m_clock);
        m_bridge->setProcesses(m_hostProcesses);
        ASSERT_TRUE(m_bridge->listen());
    }
    void TearDown() override {
        m_peers.clear();
        m_bridge.reset();
    }

    // A fake host that says hello (when given) and answers with `respond`.
    Peer& host(std::optional<bridge::Message> hello, Peer::Responder respond = {}) {
        const int fd = connectTo(m_bridge->socketPath());
        EXPECT_GE(fd, 0);
        if (hello) {
            EXPECT_TRUE(sendAll(fd, frameOf(*hello)));
        }
        m_peers.push_back(std::make_unique<Peer>(fd, std::move(respond)));
        return *m_peers.back();
    }
    Peer& connectedHost(const QString& bundleID, Peer::Responder respond = {}) {
        Peer& peer = host(bridge::Message::hello(bundleID, getpid()), std::move(respond));
        EXPECT_TRUE(waitUntil([&] { return m_bridge->isConnected(bundleID); }));
        return peer;
    }

    // An exchange as a browser's reader waits for it: the event loop runs until the
    // outcome is in. None when it did not come in two seconds (its time-out runs on the
    // fake clock: only the test moves it).
    std::optional<BrowserBridge::Exchange> exchangeNow(const QString& bundleID,
                                                       bridge::Message request) {
        return waitForExchange(*m_bridge, bundleID, std::move(request));
    }
    static std::optional<BrowserBridge::Exchange>
    waitForExchange(BrowserBridge& bridge, const QString& bundleID, bridge::Message request) {
        using namespace std::chrono_literals;
        std::optional<BrowserBridge::Exchange> outcome;
        bridge.exchange(bundleID, std::move(request), 1500ms,
                        [&outcome](const BrowserBridge::Exchange& e) { outcome = e; });
        waitUntil([&] { return outcome.has_value(); });
        return outcome;
    }
    static bridge::Message readRequest() { return bridge::Message::request(0, bridge::Op::Read); }
    static bridge::Message closeRequest(std::optional<qint64> tab = std::nullopt) {
        return bridge::Message::closeRequest(0, tab);
    }

    // Lets the bridge take in what has arrived on its sockets.
    static void pump() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QString m_folder;
    // Deadlines run on the fake clock: nothing expires while a test does not say so.
    FakeClock m_clock;
    FakeScheduler m_scheduler{m_clock};
    // Who started the hosts that connect.
    FakeBrowserProcesses m_hostProcesses;
    std::unique_ptr<BrowserBridge> m_bridge;
    std::vector<std::unique_ptr<Peer>> m_peers;
};
