// The tab requests over the bridge: what each outcome of an exchange becomes, what travels
// with a request, and a hung extension that costs the event loop nothing.

#include "platform/linux/bridge/BridgeBrowserTabs.h"
#include "BridgeFixture.h"
#include "FakeAutomationQuery.h"
#include "FakeBrowserTabs.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "FakeWorkspace.h"
#include "guard/Browser.h"
#include "guard/BrowserScript.h"
#include "guard/DriftWatcher.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using bridge::Message;
using bridge::Op;
using bridge::TabAnswer;
using namespace std::chrono_literals;

namespace {

// Drives BridgeBrowserTabs against fake hosts on real sockets and checks which AutomationError and
// tab reach the caller. A request goes through the bridge to a Peer's thread, and its answer comes
// back through the event loop, so a test has to spin that loop to see a reply. The fixture's tests
// run time-outs on the fake clock, which ask() moves when a host keeps silent. The last test
// builds its own bridge on real time and puts the guard's DriftWatcher on top, to measure how late
// the event loop gets.
class BridgeBrowserTabsTest : public BridgeFixture {
protected:
    // The base comes first because it creates the bridge that m_tabs is built on.
    void SetUp() override {
        BridgeFixture::SetUp();
        m_tabs = std::make_unique<BridgeBrowserTabs>(*m_bridge, m_processes);
    }
    // In reverse order: m_tabs works on the bridge, which the base destroys.
    void TearDown() override {
        m_tabs.reset();
        BridgeFixture::TearDown();
    }
    // The reply, once it is in; the fake clock is moved past the time-out when the host
    // keeps silent.
    std::optional<TabReply> ask(const std::function<void(BrowserTabs::Reply)>& request) {
        // Empty means that no reply has come, which is different from a reply that carries an
        // error.
        std::optional<TabReply> reply;
        request([&](const TabReply& r) { reply = r; });
        // A silent host costs two real seconds here before the fake clock moves. The scheduler
        // counts in seconds and kTimeout in milliseconds, hence the division. The second wait lets
        // the event loop deliver the time-out's reply; if none comes, the result stays empty and
        // the caller's ASSERT_TRUE fails.
        if (!waitUntil([&] { return reply.has_value(); })) {
            m_scheduler.advance(double(BridgeBrowserTabs::kTimeout.count()) / 1000.0);
            waitUntil([&] { return reply.has_value(); });
        }
        return reply;
    }

    // What m_tabs consults about running browsers. The bridge has a list of its own,
    // m_hostProcesses, so setting one leaves the other as it was.
    FakeBrowserProcesses m_processes;
    std::unique_ptr<BridgeBrowserTabs> m_tabs;
};

TEST(BridgeBrowserTabsBound, WaitsAsLongAsTheGuardDoes) {
    // One constant is in milliseconds and the other in seconds. Changing just one of them fails
    // here.
    EXPECT_EQ(BridgeBrowserTabs::kTimeout.count(), qint64(BrowserScript::kTimeout * 1000));
}

TEST_F(BridgeBrowserTabsTest, OutcomesMapToTheGuardsNumbers) {
    // Answers each request, but with nothing done or found. The three operations differ in what
    // that means: a read succeeds without a tab, a close becomes noSuchObject and an open
    // noNumber.
    const auto noWindow = [](const Message& r) -> std::optional<Message> {
        switch (r.op) {
        case Op::Read:
            return Message::readAnswer(r.id, std::nullopt);
        case Op::Close:
            return Message::closeAnswer(r.id, false);
        case Op::Open:
            return Message::openAnswer(r.id, false);
        }
        return std::nullopt;
    };
    // The read case expects 2, 3 and 9 from this answer in its ActiveTab. The flag between them,
    // true here, decides whether there is a tab at all and is not passed on.
    const auto yes = [](const Message& r) -> std::optional<Message> {
        switch (r.op) {
        case Op::Read:
            return Message::readAnswer(
                r.id, TabAnswer{QStringLiteral("https://a.example/"), 2, 3, true, 9});
        case Op::Close:
            return Message::closeAnswer(r.id, true);
        case Op::Open:
            return Message::openAnswer(r.id, true);
        }
        return std::nullopt;
    };
    // A complete answer with a valid address, differing from the good one in its flag: false has
    // to drop the tab without making the read an error.
    const auto unfocused = [](const Message& r) -> std::optional<Message> {
        return Message::readAnswer(
            r.id, TabAnswer{QStringLiteral("https://www.youtube.com/shorts/b"), 1, 1, false, 4});
    };
    // Receives the request and sends nothing back, so the reply has to come from the time-out.
    const auto silent = [](const Message&) -> std::optional<Message> { return std::nullopt; };
    enum class Ask { read, close, open };
    using E = AutomationError;
    // The cases share one bridge, so their order matters. A host that has just left turns
    // notPermitted into wouldAsk, which would spoil the first two cases if they ran later.
    const struct Case {
        const char* name;
        Peer::Responder host = nullptr; // none: no host connected
        bool running = true;
        Ask ask;
        AutomationError error;
        std::optional<ActiveTab> tab = std::nullopt;
    } cases[] = {
        // First, before any host of the browser came and went.
        {.name = "running without extension", .ask = Ask::read, .error = E::notPermitted},
        {.name = "open, running without extension", .ask = Ask::open, .error = E::notPermitted},
        {.name = "read",
         .host = yes,
         .ask = Ask::read,
         .error = E::none,
         .tab = ActiveTab{QStringLiteral("https://a.example/"), 2, 3, 9}},
        {.name = "no window", .host = noWindow, .ask = Ask::read, .error = E::none},
        // The focus is in a window the extension cannot see: no front window for us.
        {.name = "unfocused window", .host = unfocused, .ask = Ask::read, .error = E::none},
        {.name = "closed", .host = yes, .ask = Ask::close, .error = E::none},
        {.name = "nothing to close", .host = noWindow, .ask = Ask::close, .error = E::noSuchObject},
        {.name = "opened", .host = yes, .ask = Ask::open, .error = E::none},
        {.name = "not opened", .host = noWindow, .ask = Ask::open, .error = E::noNumber},
        {.name = "no answer", .host = silent, .ask = Ask::read, .error = E::timedOut},
        {.name = "close without answer", .host = silent, .ask = Ask::close, .error = E::timedOut},
        {.name = "not running", .running = false, .ask = Ask::read, .error = E::notRunning},
        {.name = "close, not running", .running = false, .ask = Ask::close, .error = E::notRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty value takes the browser off the list again after the case before.
        m_processes.set(kChromium, c.running ? std::optional(500.0) : std::nullopt);
        if (c.host)
            connectedHost(kChromium, c.host);
        // Passes the reply callback on to the operation under test. The close names tab 9, the id
        // that the good host reports.
        const auto reply = ask([&](BrowserTabs::Reply r) {
            switch (c.ask) {
            case Ask::read:
                return m_tabs->read(kChromium, std::move(r));
            case Ask::close:
                return m_tabs->close(kChromium, 9, std::move(r));
            case Ask::open:
                return m_tabs->open(kChromium, QUrl(QStringLiteral("https://a.example/")),
                                    std::move(r));
            }
        });
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->error, c.error);
        // Cases that name no tab expect none, so this also checks that failures carry no tab.
        EXPECT_EQ(reply->tab, c.tab);
        // The next case may need a browser without a host, so this one's connection has to be gone
        // from the bridge first. Where no host was connected the wait ends at once.
        m_peers.clear();
        ASSERT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
}

// A browser started again while we run: its old host has left, its new one is a second
// away. The read in between is no missing extension (which would raise the alert).
TEST_F(BridgeBrowserTabsTest, ABrowserWhoseHostJustLeftIsOnItsWayBack) {
    // Long enough to rule out a browser that is still starting: the wouldAsk below has to come
    // from the host's recent departure.
    m_processes.set(kChromium, 500.0);
    connectedHost(kChromium, answerReads({}));
    m_peers.clear();
    ASSERT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    const auto reply = ask([&](BrowserTabs::Reply r) { m_tabs->read(kChromium, std::move(r)); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error, AutomationError::wouldAsk);
}

TEST_F(BridgeBrowserTabsTest, CloseNamesTheTabAndOpenCarriesTheAddress) {
    // No process is set, so the connection alone lets these requests through. This responder
    // answers whatever is not a read with a close answer, also the open; the replies are ignored
    // because the test is about what the host received.
    Peer& host = connectedHost(kChromium, answerReads({}));
    ask([&](BrowserTabs::Reply r) { m_tabs->close(kChromium, 4711, std::move(r)); });
    ask([&](BrowserTabs::Reply r) { m_tabs->close(kChromium, std::nullopt, std::move(r)); });
    // The space shows the encoding: the host has to receive x=a%20b.
    const QUrl page(QStringLiteral("https://www.youtube.com/feed/trending?x=a b"));
    ask([&](BrowserTabs::Reply r) { m_tabs->open(kChromium, page, std::move(r)); });
    // A copy taken under the peer's lock, so later messages do not show up in it and the last
    // check asks again.
    const auto seen = host.received();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].op, Op::Close);
    EXPECT_EQ(seen[0].tabID, 4711);
    EXPECT_EQ(seen[1].op, Op::Close);
    EXPECT_EQ(seen[1].tabID, std::nullopt);
    EXPECT_EQ(seen[2].op, Op::Open);
    EXPECT_EQ(seen[2].url, page.toString(QUrl::FullyEncoded));

    // Nothing but a web address is handed to a browser to open.
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "chrome://settings"}) {
        // A refused address still gets its reply, so a caller is not left waiting.
        const auto reply = ask([&](BrowserTabs::Reply r) {
            m_tabs->open(kChromium, QUrl(QString::fromLatin1(other)), std::move(r));
        });
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->ok()) << other;
    }
    // Gives a request sent by mistake the chance to go out before the count is checked: still the
    // three from above.
    pump();
    EXPECT_EQ(host.received().size(), 3u);
}

TEST_F(BridgeBrowserTabsTest, HostLeavingUnderTheReadIsAPlainFailure) {
    m_processes.set(kChromium, 500.0);
    Peer& peer = connectedHost(
        kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    std::optional<TabReply> reply;
    // Called directly and not through ask(), because the host has to leave between the request and
    // its reply.
    m_tabs->read(kChromium, [&](const TabReply& r) { reply = r; });
    // Ends the bridge's input while the read is pending. The peer itself stays, so its socket is
    // still open for reading.
    peer.finishWriting();
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    // Not notPermitted: the guard would take that for a missing extension and alert.
    EXPECT_EQ(reply->error, AutomationError::noNumber);
}

TEST_F(BridgeBrowserTabsTest, BrowsersWithoutALinuxBuildDoNotRun) {
    // Neither browser is set as running and no host connects for them.
    for (const QString& id : {QStringLiteral("com.apple.Safari"), kArc}) {
        const std::function<void(BrowserTabs::Reply)> requests[] = {
            [&](BrowserTabs::Reply r) { m_tabs->read(id, std::move(r)); },
            [&](BrowserTabs::Reply r) { m_tabs->close(id, 1, std::move(r)); },
            [&](BrowserTabs::Reply r) {
                // An ordinary web address, so the open cannot fail for the scheme that the test
                // above has refused.
                m_tabs->open(id, QUrl(QStringLiteral("https://a.example/")), std::move(r));
            },
        };
        for (const auto& request : requests) {
            const auto reply = ask(request);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->error, AutomationError::notRunning) << qPrintable(id);
        }
    }
}

// A browser whose extension never answers, with the real clock and timers: the guard's
// poll waits for it without the event loop waiting too.
TEST(BridgeBrowserTabsHung, HungExtensionCostsTheEventLoopNothingAndThePollEndsAtItsTimeOut) {
    QTemporaryDir dir;
    // Built without the fake scheduler and clock that the fixture passes in, so the time-out
    // really elapses.
    BrowserBridge bridge(dir.filePath(QStringLiteral("brisko-desk")));
    FakeBrowserProcesses processes;
    processes.set(kChromium, 500.0);
    bridge.setProcesses(processes);
    ASSERT_TRUE(bridge.listen());
    Peer hung(connectTo(bridge.socketPath()),
              [](const Message&) -> std::optional<Message> { return std::nullopt; });
    ASSERT_TRUE(hung.send(Message::hello(kChromium, getpid())));
    // Without this wait the poll could start before the hello is taken in and end at once for want
    // of a host, with nothing hung.
    ASSERT_TRUE(waitUntil([&] { return bridge.isConnected(kChromium); }));

    // The guard over it, in front a Chromium with the extension connected.
    BridgeBrowserTabs tabs(bridge, processes);
    // The guard's own clock stands still while the bridge runs on real time. That lets the end of
    // the cooldown be compared exactly further down.
    FakeClock clock;
    FakeScheduler scheduler(clock);
    FakePreferences prefs;
    FakeWorkspace workspace;
    workspace.setOwnPid(1);
    workspace.setFrontmost(77, kChromium);
    FakeAutomationQuery automation;
    automation.setCode(kChromium, AutomationError::none);
    FakeNotifications notifications;
    FakeScreens screens;
    FakeWindowList windows;
    DeskSettings settings(prefs);
    DeskStats stats(prefs, clock);
    FocusSession focus(clock, scheduler, workspace, notifications, stats, settings);
    BrowserScript script(tabs, automation, workspace, clock);
    ScreenGeometry geometry(screens, windows);
    DriftWatcher watcher(settings, stats, focus, script, geometry, workspace, scheduler, clock);

    // A probe that should fire every 5 ms: how late does it come while the poll waits?
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 last = 0;
    qint64 worst = 0;
    int firings = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = sinceStart.nsecsElapsed();
        // Nanoseconds beyond the 5 ms interval: a firing 12 ms after the one before counts as 7 ms
        // late. Early firings give a negative number and leave worst alone.
        worst = std::max(worst, now - last - 5'000'000);
        last = now;
        ++firings;
    });
    probe.start(5);
    // Taken again right before the tick, so that the set-up is not counted and a tick that blocks
    // shows up as a late first firing.
    last = sinceStart.nsecsElapsed();

    watcher.tick();
    // The tick has returned with the read still open, which is what keeps the event loop free.
    EXPECT_TRUE(watcher.polling());
    const auto deadline = std::chrono::steady_clock::now() + 4s;
    // The probe's firings also wake this loop, so the four-second deadline gets checked even if
    // the poll never ends.
    while (watcher.polling() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double waited = double(sinceStart.nsecsElapsed()) / 1e9;
    probe.stop();

    EXPECT_FALSE(watcher.polling()) << "the poll never ended";
    // Shows that the poll waited for the time-out and did not fail early; the 0.05 seconds allow
    // for a timer that fires slightly ahead.
    EXPECT_GE(waited, BrowserScript::kTimeout - 0.05);
    EXPECT_EQ(script.lastError(kChromium), AutomationError::timedOut);
    EXPECT_EQ(script.cooldownUntil(kChromium), clock.wallTime() + BrowserScript::kCooldown);
    std::printf("event loop's worst delay while the extension hung: %.1f ms over %.2f s "
                "(%d firings)\n",
                double(worst) / 1e6, waited, firings);
    ::testing::Test::RecordProperty("worst_delay_ms",
                                    QString::number(double(worst) / 1e6, 'f', 1).toStdString());
    // The limit is 50 ms. A read that blocked the loop would show as one delay about as long as
    // the whole time-out.
    EXPECT_LT(worst, 50'000'000) << "the event loop stalled";
}

} // namespace
