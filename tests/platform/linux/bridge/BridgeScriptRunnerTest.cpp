// The script runner: the script texts it accepts, and what their runs over the bridge
// give the guard.

#include "platform/linux/bridge/BridgeScriptRunner.h"
#include "BridgeFixture.h"
#include "FakeAutomationQuery.h"
#include "FakeClock.h"
#include "FakeWorkspace.h"
#include "guard/Browser.h"
#include "guard/BrowserScript.h"
#include "guard/BrowserScriptTexts.h"
#include "platform/linux/bridge/BrowserBridge.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using bridge::Message;
using bridge::Op;
using bridge::TabAnswer;
using namespace std::chrono_literals;

namespace {

using Command = BridgeScriptRunner::Command;

// The texts the program hands its runner: the guard's own.
const ScriptCatalogue& guardTexts() {
    // Built on the first call and kept until the program ends, so a runner may go on using the
    // reference.
    static const ScriptCatalogue texts = browserScriptTexts();
    return texts;
}

// The texts come from the same builders the guard uses, so a change to a script that the
// recognizer does not follow fails here, browser by browser. The answer must name the right
// browser as well as the right command.
TEST(BridgeScriptRunnerTexts, AcceptsEveryTextTheScriptsBuildForEveryBrowser) {
    int arcs = 0;
    for (const Browser& b : Browser::all()) {
        using Accepted = BridgeScriptRunner::Accepted;
        // The expected value stands in parentheses because the commas inside its braces would
        // otherwise split it into several macro arguments.
        EXPECT_EQ(BridgeScriptRunner::recognize(
                      guardTexts(), BrowserScript::wrapped(BrowserScript::readScript(b))),
                  (Accepted{b.bundleID, Command::Read}))
            << qPrintable(b.bundleID);
        EXPECT_EQ(BridgeScriptRunner::recognize(
                      guardTexts(),
                      BrowserScript::wrapped(BrowserScript::closeScript(b.bundleID, b.flavor))),
                  (Accepted{b.bundleID, Command::Close}))
            << qPrintable(b.bundleID);
        if (b.flavor == Browser::Flavor::arc) {
            ++arcs;
            EXPECT_EQ(BridgeScriptRunner::recognize(
                          guardTexts(),
                          BrowserScript::wrapped(BrowserScript::activateScript(b.bundleID))),
                      (Accepted{b.bundleID, Command::Activate}));
        }
    }
    // Makes sure the activate check above ran. If the table lost its one arc entry, the loop would
    // skip that check without a word.
    EXPECT_EQ(arcs, 1);
    // The keystroke script is addressed to no browser, hence the empty bundle id.
    EXPECT_EQ(BridgeScriptRunner::recognize(
                  guardTexts(), BrowserScript::wrapped(BrowserScript::keystrokeScript())),
              (BridgeScriptRunner::Accepted{QString(), Command::Keystroke}));
}

// Recognition compares whole texts and forgives nothing: one more space, another line end or
// another letter case is a different script. The longer time-out and the wrong dialect are near
// misses too, built from texts that would pass unchanged. Were a replacement to find nothing, its
// row would equal the accepted text and the test would fail.
TEST(BridgeScriptRunnerTexts, RefusesEveryOtherText) {
    const Browser chrome = *Browser::find(kChrome);
    const Browser safari = *Browser::find(QStringLiteral("com.apple.Safari"));
    const QString read = BrowserScript::wrapped(BrowserScript::readScript(chrome));
    QString crlf = read;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString otherCase = read;
    otherCase.replace(kChrome, QStringLiteral("com.google.chrome"));
    const QString refused[] = {
        QString(),
        BrowserScript::readScript(chrome), // not wrapped
        read + u'\n',
        u' ' + read,
        crlf,
        otherCase,
        QString(read).replace(QStringLiteral("1.5 seconds"), QStringLiteral("60 seconds")),
        // A dialect the browser does not speak.
        BrowserScript::wrapped(BrowserScript::readScript(
            Browser{safari.bundleID, safari.name, Browser::Flavor::chromium})),
        BrowserScript::wrapped(BrowserScript::closeScript(kChrome, Browser::Flavor::safari)),
        // A browser outside the table.
        BrowserScript::wrapped(
            BrowserScript::readScript(Browser{QStringLiteral("com.example.Evil"),
                                              QStringLiteral("Evil"), Browser::Flavor::chromium})),
        BrowserScript::wrapped(BrowserScript::activateScript(kChrome)), // Arc's step only
        BrowserScript::wrapped(QStringLiteral("do shell script \"touch /tmp/x\"")),
        BrowserScript::wrapped(QStringLiteral("tell application id \"com.google.Chrome\" to "
                                              "open location \"https://example.org\"")),
    };
    for (const QString& text : refused) {
        EXPECT_FALSE(BridgeScriptRunner::recognize(guardTexts(), text)) << qPrintable(text);
    }
}

// A runner over the fixture's bridge, with processes set by hand.
struct RunnerSetup {
    // The order of the members matters: the runner is built with the processes, so they have to be
    // declared before it and outlive it. The bridge belongs to the fixture. The short default wait
    // keeps the cases with a silent host quick.
    BrowserBridge& bridge;
    FakeProcesses processes;
    BridgeScriptRunner runner;
    explicit RunnerSetup(BrowserBridge& b, std::chrono::milliseconds timeout = 150ms)
        : bridge(b), runner(b, processes, guardTexts(), timeout) {}
};

// The id must be in the browser table, because the result of find is used unchecked. The same
// holds for closeOf.
QString readOf(const QString& bundleID) {
    return BrowserScript::wrapped(BrowserScript::readScript(*Browser::find(bundleID)));
}
// The close script depends on the browser's dialect as well as its id, and a pair that does not
// belong together is refused. Both are therefore taken from the table.
QString closeOf(const QString& bundleID) {
    const Browser b = *Browser::find(bundleID);
    return BrowserScript::wrapped(BrowserScript::closeScript(b.bundleID, b.flavor));
}

class BridgeScriptRunnerTest : public BridgeFixture {};

TEST(BridgeScriptRunnerBound, DefaultWaitIsTheScriptTimeOut) {
    // The script's limit is in seconds and the runner's in milliseconds, so 1.5 seconds must give
    // 1500.
    EXPECT_EQ(BridgeScriptRunner::kTimeout.count(), qint64(BrowserScript::kTimeout * 1000));
}

// Address, tab index and tab count stand on a line each, with no line end after the last. The
// focus flag has no line of its own; it decides whether there is a reply at all. Feeding the text
// to the guard's parser shows that both sides agree on the order.
TEST_F(BridgeScriptRunnerTest, ReadReplyIsTheThreeLinesTheParserExpects) {
    RunnerSetup s(*m_bridge);
    const TabAnswer tab{QStringLiteral("https://www.youtube.com/shorts/abc?x=1"), 2, 3, true};
    connectedHost(kChromium, answerReads(tab));
    const ScriptResult result = s.runner.run(readOf(kChromium));
    ASSERT_EQ(result.status, ScriptResult::Status::Succeeded);
    EXPECT_EQ(result.text, QStringLiteral("https://www.youtube.com/shorts/abc?x=1\n2\n3"));
    const auto parsed = BrowserScript::parseReply(result.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->url, QUrl(tab.url));
    EXPECT_EQ(parsed->tabIndex, 2);
    EXPECT_EQ(parsed->tabCount, 3);
}

// The guard acts on these numbers, so causes that look alike must stay apart. A running browser
// without a host gives notPermitted, one that is not running gives notRunning, and a host that
// says nothing gives timedOut. A read that finds no window succeeds with an empty text, while a
// close that finds nothing fails with noSuchObject.
TEST_F(BridgeScriptRunnerTest, OutcomesMapToTheGuardsNumbers) {
    struct Case {
        const char* name;
        Peer::Responder host = nullptr; // none: no host connected
        bool running = true;
        QString (*text)(const QString&);
        ScriptResult::Status status;
        std::optional<AutomationError> number = std::nullopt;
        QString reply = {};
    };
    // The answer has to fit the request, so a read gets one without a tab and anything else gets a
    // close that did not happen. Both carry the id of the request they belong to.
    const auto noWindow = [](const Message& r) -> std::optional<Message> {
        return r.op == Op::Read ? Message::readAnswer(r.id, std::nullopt)
                                : Message::closeAnswer(r.id, false);
    };
    // Returning nothing means that the host stays connected but sends no answer, so the runner has
    // to wait out its time.
    const auto silent = [](const Message&) -> std::optional<Message> { return std::nullopt; };
    using Status = ScriptResult::Status;
    using E = AutomationError;
    const Case cases[] = {
        {.name = "no window: the read script's empty reply",
         .host = noWindow,
         .text = readOf,
         .status = Status::Succeeded},
        {.name = "closed", .host = answerReads({}), .text = closeOf, .status = Status::Succeeded},
        // The focus is in a window the extension cannot see: no front window for us.
        {.name = "unfocused window",
         .host = answerReads({QStringLiteral("https://www.youtube.com/shorts/b"), 1, 1, false}),
         .text = readOf,
         .status = Status::Succeeded},
        {.name = "nothing to close",
         .host = noWindow,
         .text = closeOf,
         .status = Status::Failed,
         .number = E::noSuchObject},
        {.name = "no answer",
         .host = silent,
         .text = readOf,
         .status = Status::Failed,
         .number = E::timedOut},
        {.name = "close without answer",
         .host = silent,
         .text = closeOf,
         .status = Status::Failed,
         .number = E::timedOut},
        {.name = "running without extension",
         .text = readOf,
         .status = Status::Failed,
         .number = E::notPermitted},
        {.name = "not running",
         .running = false,
         .text = readOf,
         .status = Status::Failed,
         .number = E::notRunning},
        {.name = "close, not running",
         .running = false,
         .text = closeOf,
         .status = Status::Failed,
         .number = E::notRunning},
    };
    for (const Case& c : cases) {
        RunnerSetup s(*m_bridge);
        // An empty optional stands for a browser that is not running.
        s.processes.set(kChromium, c.running ? std::optional(500.0) : std::nullopt);
        if (c.host)
            connectedHost(kChromium, c.host);
        const ScriptResult result = s.runner.run(c.text(kChromium));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.errorNumber, c.number) << c.name;
        EXPECT_EQ(result.text, c.reply) << c.name;
        m_peers.clear();
        // The cases share one bridge. Without this wait the next case could still find the last
        // host connected, and "running without extension" would get an answer where it expects
        // none.
        ASSERT_TRUE(waitUntil([&] { return !m_bridge->isConnected(kChromium); }));
    }
}

TEST_F(BridgeScriptRunnerTest, HostLeavingUnderTheReadIsAPlainFailure) {
    // The limit is far above the 20 ms after which the host leaves, so the failure must come from
    // the closed connection and not from the time-out.
    RunnerSetup s(*m_bridge, 1500ms);
    s.processes.set(kChromium, 500.0);
    Peer& peer = connectedHost(
        kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    // run() holds this thread until it has a result, so the host has to be ended from another one
    // while the read is waiting.
    std::thread leave([&] {
        std::this_thread::sleep_for(20ms);
        peer.finishWriting();
    });
    const ScriptResult result = s.runner.run(readOf(kChromium));
    leave.join();
    // Not notPermitted: the guard would take that for a missing extension and alert.
    EXPECT_EQ(result.status, ScriptResult::Status::Failed);
    // No number at all: neither a time-out nor a missing permission describes a host that left
    // halfway.
    EXPECT_EQ(result.errorNumber, std::nullopt);
}

// All these texts are among the accepted ones, so refused would be the wrong answer here. They
// belong to browsers that cannot run on this platform, or to no browser at all, and the guard is
// told that nothing is running.
TEST_F(BridgeScriptRunnerTest, GivesNotRunningForBrowsersWithoutALinuxBuild) {
    RunnerSetup s(*m_bridge);
    const QString arc = QStringLiteral("company.thebrowser.Browser");
    const QString texts[] = {
        readOf(QStringLiteral("com.apple.Safari")),
        closeOf(QStringLiteral("com.apple.SafariTechnologyPreview")),
        readOf(arc),
        closeOf(arc),
        BrowserScript::wrapped(BrowserScript::activateScript(arc)),
        BrowserScript::wrapped(BrowserScript::keystrokeScript()),
    };
    for (const QString& text : texts) {
        const ScriptResult result = s.runner.run(text);
        EXPECT_EQ(result.errorNumber, AutomationError::notRunning) << qPrintable(text);
    }
}

// A host is connected and ready to answer, so a request sent by mistake would show up in what it
// received. The number refused keeps this case apart from a script that was accepted and then
// failed.
TEST_F(BridgeScriptRunnerTest, RefusesOtherTextsWithoutTouchingTheBridge) {
    RunnerSetup s(*m_bridge);
    Peer& peer = connectedHost(kChromium, answerReads({}));
    const ScriptResult result =
        s.runner.run(BrowserScript::wrapped(QStringLiteral("do shell script \"id\"")));
    EXPECT_EQ(result.status, ScriptResult::Status::Failed);
    EXPECT_EQ(result.errorNumber, AutomationError::refused);
    EXPECT_TRUE(peer.received().empty());
}

TEST_F(BridgeScriptRunnerTest, TimeOutStaysWithinItsBound) {
    RunnerSetup s(*m_bridge, 200ms);
    connectedHost(kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    // The steady clock does not jump when the system time is set, which a measured wait depends
    // on.
    const auto start = std::chrono::steady_clock::now();
    const ScriptResult result = s.runner.run(readOf(kChromium));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.errorNumber, AutomationError::timedOut);
    // The lower bound shows that the runner does not give up early. The upper one leaves 250 ms
    // for a busy machine and still catches a wait that runs twice.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 450ms);
}

// The guard calls the runner in the middle of its own work. If the wait ran an event loop, timers
// and queued calls could enter the guard again before the script had returned.
TEST_F(BridgeScriptRunnerTest, DeliversNoQueuedEventWhileItWaits) {
    RunnerSetup s(*m_bridge, 1500ms);
    connectedHost(kChromium, [](const Message& r) -> std::optional<Message> {
        std::this_thread::sleep_for(30ms); // the browser takes a moment
        return Message::readAnswer(r.id, TabAnswer{QStringLiteral("https://a/"), 1, 1, true});
    });
    QObject receiver;
    bool queuedCall = false;
    bool timer = false;
    // Both the call and the zero timer are due before run() starts, so any event handling during
    // the wait of at least 30 ms would deliver them.
    QMetaObject::invokeMethod(
        &receiver, [&] { queuedCall = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &receiver, [&] { timer = true; });
    const ScriptResult result = s.runner.run(readOf(kChromium));
    EXPECT_EQ(result.status, ScriptResult::Status::Succeeded);
    EXPECT_FALSE(queuedCall);
    EXPECT_FALSE(timer);
    // The events were held back, not lost: they arrive as soon as the thread handles events again.
    EXPECT_TRUE(waitUntil([&] { return queuedCall && timer; }));
}

// Goes through the guard's own BrowserScript in two stages. Without a host the read fails and the
// error is remembered for this browser; once a host is connected, a good read must clear it again.
TEST_F(BridgeScriptRunnerTest, BrowserScriptOverTheRunnerBooksTheBridgesOutcomes) {
    RunnerSetup s(*m_bridge);
    FakeAutomationQuery automation;
    FakeWorkspace workspace;
    FakeClock clock;
    BrowserScript scripts(s.runner, automation, workspace, clock);
    const Browser chromium = *Browser::find(kChromium);

    s.processes.set(kChromium, 500.0);
    EXPECT_FALSE(scripts.readActiveTab(chromium));
    EXPECT_EQ(scripts.lastError(kChromium), AutomationError::notPermitted);

    connectedHost(kChromium,
                  answerReads({QStringLiteral("https://www.youtube.com/shorts/z"), 1, 2, true}));
    const auto tab = scripts.readActiveTab(chromium);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, QUrl(QStringLiteral("https://www.youtube.com/shorts/z")));
    EXPECT_EQ(tab->tabCount, 2);
    EXPECT_EQ(scripts.lastError(kChromium), AutomationError::none);
    // The same host also confirms the close, so both commands work through the guard's interface.
    EXPECT_TRUE(scripts.closeActiveTab(kChromium, chromium.flavor));
}

TEST_F(BridgeScriptRunnerTest, BrowserScriptTimeOutStartsTheCoolDown) {
    RunnerSetup s(*m_bridge, 50ms);
    FakeAutomationQuery automation;
    FakeWorkspace workspace;
    FakeClock clock;
    BrowserScript scripts(s.runner, automation, workspace, clock);
    connectedHost(kChromium, [](const Message&) -> std::optional<Message> { return std::nullopt; });
    EXPECT_FALSE(scripts.readActiveTab(*Browser::find(kChromium)));
    EXPECT_EQ(scripts.lastError(kChromium), AutomationError::timedOut);
    // The end of the pause is counted from the fake clock, which stands still during the real 50
    // ms of waiting, so the two times can be compared exactly.
    EXPECT_EQ(scripts.cooldownUntil(kChromium), clock.wallTime() + BrowserScript::kCooldown);
}

} // namespace
