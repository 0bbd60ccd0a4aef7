// The browsers' reports of their windows' focus: from a fake extension through the native
// host's relay to the program's bridge, and from fake hosts straight to it.

#include "platform/linux/bridge/BridgeFocusReports.h"
#include "BridgeFixture.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/NativeHostRelay.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using bridge::Message;
using namespace std::chrono_literals;

namespace {

class BridgeFocusReportsTest : public BridgeFixture {
protected:
    std::optional<FocusedBrowser> focused() const {
        return m_bridge->focusReports().focusedBrowser();
    }
    bool focusBecomes(std::optional<FocusedBrowser> expected) {
        return waitUntil([&] { return focused() == expected; });
    }
};

TEST_F(BridgeFocusReportsTest, BrowserIsInFrontFromItsReportOfFocusUntilItReportsLosingIt) {
    m_hostProcesses.setBrowserOfHost(getpid(), 4711);
    QSignalSpy changed(&m_bridge->focusReports(), &BrowserFocusReports::focusChanged);
    Peer& host = connectedHost(kChromium);
    EXPECT_FALSE(focused()) << "connected is not focused";

    ASSERT_TRUE(host.send(Message::focus(true)));
    ASSERT_TRUE(focusBecomes(FocusedBrowser{kChromium, 4711}));
    EXPECT_EQ(changed.count(), 1);
    // Told again, nothing changes.
    ASSERT_TRUE(host.send(Message::focus(true)));
    pump();
    EXPECT_EQ(changed.count(), 1);

    ASSERT_TRUE(host.send(Message::focus(false)));
    ASSERT_TRUE(focusBecomes(std::nullopt));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(BridgeFocusReportsTest, HostThatGoesTakesItsFocusAlong) {
    Peer& host = connectedHost(kChrome);
    ASSERT_TRUE(host.send(Message::focus(true)));
    ASSERT_TRUE(focusBecomes(FocusedBrowser{kChrome, getpid()}));
    QSignalSpy changed(&m_bridge->focusReports(), &BrowserFocusReports::focusChanged);
    m_peers.clear();
    ASSERT_TRUE(focusBecomes(std::nullopt));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BridgeFocusReportsTest, LatestFocusWinsAndALateLossOfAnotherChangesNothing) {
    // Two browsers, or two profiles of one, each with a host of its own. The user goes from
    // one's window to the other's; the first one's poll may tell of its loss only later.
    Peer& chromium = connectedHost(kChromium);
    Peer& chrome = connectedHost(kChrome);
    ASSERT_TRUE(chromium.send(Message::focus(true)));
    ASSERT_TRUE(focusBecomes(FocusedBrowser{kChromium, getpid()}));
    ASSERT_TRUE(chrome.send(Message::focus(true)));
    ASSERT_TRUE(focusBecomes(FocusedBrowser{kChrome, getpid()}));
    QSignalSpy changed(&m_bridge->focusReports(), &BrowserFocusReports::focusChanged);
    ASSERT_TRUE(chromium.send(Message::focus(false)));
    pump();
    EXPECT_EQ(focused(), (FocusedBrowser{kChrome, getpid()}));
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(chrome.send(Message::focus(false)));
    ASSERT_TRUE(focusBecomes(std::nullopt));
}

TEST_F(BridgeFocusReportsTest, FocusBeforeHelloOrFromTheWrongSideIsRefused) {
    Peer& early = host(std::nullopt);
    ASSERT_TRUE(early.send(Message::focus(true)));
    EXPECT_TRUE(waitUntil([&] { return early.closedByOtherEnd(); }));
    EXPECT_FALSE(focused());
}

TEST(BridgeFocusSchema, ReportSurvivesTheRoundTripAndOnlyItsOwnShapeIsTaken) {
    for (bool f : {true, false}) {
        const auto parsed = bridge::parseMessage(bridge::serializeMessage(Message::focus(f)));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, Message::focus(f));
    }
    const QByteArray refused[] = {
        "{\"type\":\"focus\"}",
        "{\"type\":\"focus\",\"focused\":1}",
        "{\"type\":\"focus\",\"focused\":\"true\"}",
        "{\"type\":\"focus\",\"focused\":true,\"window\":3}",
        "{\"type\":\"focus\",\"focused\":true,\"id\":3}",
    };
    for (const QByteArray& payload : refused)
        EXPECT_FALSE(bridge::parseMessage(payload)) << payload.constData();
}

// The native host's relay between a fake extension and the bridge.
class RelayedFocusTest : public BridgeFocusReportsTest {
protected:
    void SetUp() override {
        BridgeFocusReportsTest::SetUp();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_relayEnd = fds[0];
        m_relay = std::make_unique<NativeHostRelay>(kChromium, m_relayEnd, m_relayEnd, m_folder);
        m_relay->setRetryInterval(10ms);
        m_thread = std::thread([this] { m_status = m_relay->run(); });
        m_extension = std::make_unique<Peer>(fds[1], answerReads({}));
    }
    void TearDown() override {
        if (m_thread.joinable()) {
            m_extension->finishWriting();
            m_thread.join();
        }
        m_extension.reset();
        ::close(m_relayEnd);
        BridgeFocusReportsTest::TearDown();
    }

    int m_relayEnd = -1;
    std::unique_ptr<NativeHostRelay> m_relay;
    std::unique_ptr<Peer> m_extension;
    std::thread m_thread;
    std::atomic<int> m_status{-1};
};

TEST_F(RelayedFocusTest, ReportsReachTheProgramAndANewConnectionHearsTheLatestAtOnce) {
    ASSERT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    const FocusedBrowser chromium{kChromium, getpid()};
    ASSERT_TRUE(m_extension->send(Message::focus(true)));
    ASSERT_TRUE(focusBecomes(chromium));
    ASSERT_TRUE(m_extension->send(Message::focus(false)));
    ASSERT_TRUE(focusBecomes(std::nullopt));
    ASSERT_TRUE(m_extension->send(Message::focus(true)));
    ASSERT_TRUE(focusBecomes(chromium));

    // The program starts again: the extension reports only changes, so the host tells the
    // new bridge where the focus is.
    m_bridge.reset();
    m_bridge = std::make_unique<BrowserBridge>(m_folder, m_scheduler, m_clock);
    m_bridge->setProcesses(m_hostProcesses);
    ASSERT_TRUE(m_bridge->listen());
    ASSERT_TRUE(waitUntil([&] { return m_bridge->isConnected(kChromium); }));
    EXPECT_TRUE(focusBecomes(chromium));
    // The reads still go their way beside the reports.
    EXPECT_EQ(exchangeNow(kChromium, readRequest())->outcome,
              BrowserBridge::Exchange::Outcome::Answered);

    // The browser closes the port: the host ends and its report goes with it.
    m_extension->finishWriting();
    m_thread.join();
    EXPECT_EQ(m_status, 0);
    EXPECT_TRUE(focusBecomes(std::nullopt));
}

} // namespace
