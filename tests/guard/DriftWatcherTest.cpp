/*
 * Puts the drift watcher into a World of fakes and checks what a poll, a permission answer or a
 * swat does. A test typically sets the front application, the tab replies and the permission
 * codes, then calls tick() or advances the scheduler and compares World::log. The watcher's
 * callbacks, the usage events and the daily count write into that one log, so their order is
 * checked too. Replies come at once unless the tabs are held, and time moves only when a test
 * moves it. Tests with row tables build a new World per row, so nothing carries over.
 */
#include "guard/DriftWatcher.h"

#include "BundleIDs.h"
#include "FakeAutomationQuery.h"
#include "FakeBrowserTabs.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "FakeWorkspace.h"
#include "RecordingUsageSink.h"
#include "guard/BrowserScript.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable logs in failure messages.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kTerminal = QStringLiteral("org.gnome.Terminal");
constexpr qint64 kChromePid = 100;
constexpr qint64 kSafariPid = 200;
constexpr qint64 kOwnPid = 4242;

Browser chrome() {
    return *Browser::find(kChrome);
}
Browser safari() {
    return *Browser::find(kSafari);
}

// Two addresses under the same rule, to tell a changed page from a changed rule. kPlain is under
// no rule of World, and kRedditAll is under a focus rule, so it counts as a drift during a session
// only.
const QString kShorts = QStringLiteral("https://www.youtube.com/shorts/abc");
const QString kOtherShorts = QStringLiteral("https://www.youtube.com/shorts/xyz");
const QString kTikTok = QStringLiteral("https://www.tiktok.com/@cat");
const QString kPlain = QStringLiteral("https://example.org/article");
const QString kRedditAll = QStringLiteral("https://www.reddit.com/r/all");

// A sink that also writes each event into a shared log, to check the order of things.
class LoggingSink : public RecordingUsageSink {
public:
    explicit LoggingSink(QStringList& log) : m_log(log) {}
    void tracked(const QString& event, const std::optional<QString>& onceKey, bool once,
                 const UsageProperties& properties) override {
        // Written before the base class records the event, so the log shows the moment of the
        // call; the base class keeps the details for events().
        m_log << QStringLiteral("event:") + event;
        RecordingUsageSink::tracked(event, onceKey, once, properties);
    }

private:
    QStringList& m_log;
};

// Everything the watcher talks to, as fakes, plus a log of its callbacks.
struct World {
    // Sets up a guarded desk: one screen, three rules and permission for both browsers, so that a
    // plain tick() gets as far as reading the tab. The callbacks capture this, so a World has to
    // stay where it was built.
    World() {
        workspace.setOwnPid(kOwnPid);
        screens.add(Rect{0, 0, 1440, 900});
        // Replaces whatever rules the settings start with. The order counts, as tests reach for
        // the first rule by position and expect Shorts there.
        settings.setRules({
            SiteRule::make(QStringLiteral("Shorts"), QStringLiteral("youtube.com/shorts")),
            SiteRule::make(QStringLiteral("TikTok"), QStringLiteral("tiktok.com")),
            SiteRule::make(QStringLiteral("Reddit front"),
                           QStringLiteral("reddit.com/$ reddit.com/r/all"), true, RuleScope::Focus),
        });
        automation.setCode(kChrome, AutomationError::none);
        automation.setCode(kSafari, AutomationError::none);
        watcher.onDrift = [this](const Drift& d) {
            log << QStringLiteral("drift:") + d.tab.url.toString();
            drifts << d;
        };
        watcher.onClear = [this](bool moved) {
            log << (moved ? QStringLiteral("clear:moved") : QStringLiteral("clear:kept"));
        };
        watcher.onPermissionProblem = [this](const Browser& b) {
            // Logged before duringAlert runs, so what a test does inside the alert comes after the
            // problem line. duringAlert runs within the watcher's own call, as the event loop of a
            // modal alert would.
            log << QStringLiteral("problem:") + b.name;
            if (duringAlert)
                duringAlert();
        };
        // Adds " current" to the line when the watcher still has a current drift. The expected
        // logs have no such suffix, so the drift has to be dropped before this callback.
        watcher.onClosed = [this](const Drift& d) {
            log << QStringLiteral("closed:") + d.tab.url.toString() +
                       (watcher.current() ? QStringLiteral(" current") : QString());
            closedDrifts << d;
        };
        QObject::connect(&stats, &DeskStats::closedTodayChanged,
                         [this](int n) { log << QStringLiteral("stats:%1").arg(n); });
    }

    void front(const Browser& b) {
        workspace.setFrontmost(b == chrome() ? kChromePid : kSafariPid, b.bundleID);
    }
    // The reply stays for later reads until another one is set, so one call serves many polls.
    void showPage(const Browser& b, const QString& url, int index = 1, int count = 1) {
        tabs.answerReads(b.bundleID, FakeBrowserTabs::tab(url, index, count));
    }
    // The browser answers that it has no window.
    void showNoWindow(const Browser& b) { tabs.answerReads(b.bundleID, TabReply::done()); }
    void failReads(const Browser& b, AutomationError number) {
        tabs.answerReads(b.bundleID, TabReply::failed(number));
    }
    void letCloses(const Browser& b, const TabReply& reply = TabReply::done()) {
        tabs.answerCloses(b.bundleID, reply);
    }
    int reads(const Browser& b) const {
        return tabs.count(FakeBrowserTabs::Kind::Read, b.bundleID);
    }
    int closes(const Browser& b) const {
        return tabs.count(FakeBrowserTabs::Kind::Close, b.bundleID);
    }
    // The swat; whether it closed the tab, once the browser has answered.
    std::optional<bool> swat(const Drift& drift) {
        // The callback writes into this local, so the helper needs an answer before it returns.
        // With held replies, pass closeIfStillDrifting() a variable of the test instead.
        std::optional<bool> closed;
        watcher.closeIfStillDrifting(drift, [&closed](bool c) { closed = c; });
        return closed;
    }
    // Chrome in front with a Shorts page and a window; the first poll reports it.
    void driftInChrome() {
        front(chrome());
        showPage(chrome(), kShorts, 2, 5);
        windows.add(kChromePid, 10, 20, 1000, 700);
        watcher.tick();
    }
    void startSession() { focus.start(std::nullopt); }
    // Plants a drift without a poll, so onDrift does not run and the log stays empty. Its rule id
    // is made up and belongs to no rule in the settings; a poll that finds the same page still
    // goes on with it, since it goes by browser and address and not by the rule.
    void seedCurrent() {
        watcher.setCurrent(Drift{chrome(), kChromePid, TabInfo{QUrl(kShorts), 1, 1},
                                 QStringLiteral("Shorts"), QUuid::createUuid(), RuleScope::Always,
                                 std::nullopt, std::nullopt});
    }
    // Moves the clock alone. Timers and delays that come due stay unrun until the scheduler is
    // advanced, so after this a test calls tick() itself.
    void later(double seconds) { clock.advance(seconds); }

    // Declared first, since the sink, the callbacks and the stats connection all write into it and
    // have to be gone before it is.
    QStringList log;
    QList<Drift> drifts;
    QList<Drift> closedDrifts;
    std::function<void()> duringAlert;

    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePreferences prefs;
    FakeWorkspace workspace;
    FakeBrowserTabs tabs;
    FakeAutomationQuery automation;
    FakeWindowList windows;
    FakeScreens screens;
    FakeNotifications notifications;
    LoggingSink usage{log};
    DeskSettings settings{prefs};
    DeskStats stats{prefs, clock};
    FocusSession focus{clock, scheduler, workspace, notifications, stats, settings};
    BrowserScript script{tabs, automation, workspace, clock};
    ScreenGeometry geometry{screens, windows};
    // Last, as it is built from nearly everything above and has to be destroyed before any of it.
    DriftWatcher watcher{settings, stats, focus, script, geometry, workspace, scheduler, clock};
};

QString ruleName(const std::optional<SiteRule>& rule) {
    return rule ? rule->name : QStringLiteral("none");
}

// --- Status ---

TEST(DriftWatcherStatus, FollowsTheGuardSwitchThenTheSession) {
    struct Row {
        bool guardOn;
        bool session;
        GuardStatus status;
    };
    const Row rows[] = {
        {.guardOn = true, .session = false, .status = GuardStatus::guarding},
        {.guardOn = true, .session = true, .status = GuardStatus::focus},
        // the switch wins over a running session
        {.guardOn = false, .session = true, .status = GuardStatus::off},
        {.guardOn = false, .session = false, .status = GuardStatus::off},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "guardOn " << row.guardOn << " session " << row.session);
        World w;
        w.settings.setGuardOn(row.guardOn);
        if (row.session)
            w.startSession();
        EXPECT_EQ(w.watcher.status(), row.status);
        // isGuarding() is true in both active states, guarding and focus, so it answers to the
        // switch alone.
        EXPECT_EQ(w.watcher.isGuarding(), row.status != GuardStatus::off);
    }
}

// --- The gates of one poll, each starting from a current drift ---

TEST(DriftWatcherGates, EachGateClearsOrKeepsTheDriftAndScriptsOnlyWhenItMust) {
    struct Row {
        const char* name;
        std::function<void(World&)> setup;
        QStringList log; // callbacks of the poll
        int reads;       // tab reads of the poll
        int queries;     // permission queries of the poll
        bool keepsCurrent;
    };
    const auto chromeFront = [](World& w) {
        w.front(chrome());
        w.showPage(chrome(), kShorts);
    };
    // The rows follow the gates of a poll: the guard switch, our own window, the browser in front,
    // the cool-down, the permission and then the read. The first gate that stops the poll decides
    // between keeping the drift, clear:kept and clear:moved.
    const Row rows[] = {
        {.name = "guard off, browser in front",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 w.settings.setGuardOn(false);
             },
         .log = {"clear:kept"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "guard off, our own window in front",
         .setup =
             [](World& w) {
                 // Our own window alone would keep the drift, as a later row shows. With the guard
                 // off it is cleared, so the switch has to be looked at first.
                 w.workspace.setFrontmost(kOwnPid, QStringLiteral("app.brisko.desk"));
                 w.settings.setGuardOn(false);
             },
         .log = {"clear:kept"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "guard off during a focus session",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 w.startSession();
                 w.settings.setGuardOn(false);
             },
         .log = {"clear:kept"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "guarding, our own window in front",
         .setup =
             [](World& w) { w.workspace.setFrontmost(kOwnPid, QStringLiteral("app.brisko.desk")); },
         .log = {},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = true},
        {.name = "no application in front",
         .setup = [](World& w) { w.workspace.setFrontmost(std::nullopt); },
         .log = {"clear:moved"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "an application that is no browser",
         .setup = [](World& w) { w.workspace.setFrontmost(300, kTerminal); },
         .log = {"clear:moved"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "an application without bundle identifier",
         .setup = [](World& w) { w.workspace.setFrontmost(300, std::nullopt); },
         .log = {"clear:moved"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "the Chrome identifier in other letter case",
         .setup =
             [](World& w) {
                 // The process id is Chrome's, but the identifier is matched with letter case, so
                 // this counts as leaving for an application that is no browser.
                 w.workspace.setFrontmost(kChromePid, QStringLiteral("com.google.chrome"));
             },
         .log = {"clear:moved"},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = false},
        {.name = "browser in its time-out cool-down",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 w.failReads(chrome(), AutomationError::timedOut);
                 w.script.readActiveTab(chrome(), [](const std::optional<TabInfo>&) {});
                 w.tabs.clearRequests();
                 // 0.1 s short of the 15 s cool-down. The poll gives up before the permission
                 // question, hence no query, and leaves the drift in place.
                 w.later(14.9);
             },
         .log = {},
         .reads = 0,
         .queries = 0,
         .keepsCurrent = true},
        {.name = "browser not running",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 w.automation.setCode(kChrome, AutomationError::notRunning);
             },
         .log = {"clear:kept"},
         .reads = 0,
         .queries = 1,
         .keepsCurrent = false},
        {.name = "browser never asked",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 // The poll also queues a prompt in the background; nothing runs it here, so
                 // neither an event nor an answer reaches the log.
                 w.automation.setCode(kChrome, AutomationError::wouldAsk);
             },
         .log = {"clear:kept"},
         .reads = 0,
         .queries = 1,
         .keepsCurrent = false},
        {.name = "browser denied",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 // The problem is reported before the drift is cleared. An alert may be open in
                 // between, which is what the denial tests below look at.
                 w.automation.setCode(kChrome, AutomationError::notPermitted);
             },
         .log = {"problem:Google Chrome", "clear:kept"},
         .reads = 0,
         .queries = 1,
         .keepsCurrent = false},
        {.name = "permission unknown reads the tab",
         .setup =
             [&](World& w) {
                 chromeFront(w);
                 w.automation.setCode(kChrome, AutomationError::noNumber);
             },
         .log = {},
         .reads = 1,
         .queries = 1,
         .keepsCurrent = true},
        {.name = "granted, the same page refreshes quietly",
         .setup = chromeFront,
         .log = {},
         .reads = 1,
         .queries = 1,
         .keepsCurrent = true},
        {.name = "granted, a page without a rule",
         .setup =
             [](World& w) {
                 w.front(chrome());
                 w.showPage(chrome(), kPlain);
             },
         .log = {"clear:moved"},
         .reads = 1,
         .queries = 1,
         .keepsCurrent = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        row.setup(w);
        w.seedCurrent();
        w.log.clear();
        const int queriesBefore = w.automation.callCount();
        w.watcher.tick();
        EXPECT_EQ(w.log, row.log);
        EXPECT_EQ(w.reads(chrome()), row.reads);
        EXPECT_EQ(w.tabs.requests().size(), row.reads) << "no other request in a poll";
        EXPECT_EQ(w.automation.callCount() - queriesBefore, row.queries);
        EXPECT_EQ(w.watcher.current().has_value(), row.keepsCurrent);
    }
}

TEST(DriftWatcherGates, GuardOffNeverReportsAPageUnderARule) {
    World w;
    w.settings.setGuardOn(false);
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    // Ten timer firings, each stopped at the switch. There is no drift to clear either, so not
    // even a clear is logged.
    w.scheduler.advance(10);
    EXPECT_TRUE(w.log.isEmpty());
    EXPECT_TRUE(w.tabs.requests().isEmpty());
    EXPECT_FALSE(w.watcher.current());
}

TEST(DriftWatcherGates, LeavingAGuardedPageForAnotherApplicationCountsAsMovingAway) {
    World w;
    w.driftInChrome();
    w.workspace.setFrontmost(300, kTerminal);
    w.watcher.tick();
    EXPECT_EQ(w.log, (QStringList{"drift:" + kShorts, "clear:moved"}));
    w.watcher.tick(); // repeated clears cost nothing
    EXPECT_EQ(w.log.size(), 2);
}

TEST(DriftWatcherGates, CooldownKeepsTheDriftAndReadsAgainWhenItRunsOut) {
    World w;
    w.driftInChrome();
    // Set after the first drift, so the read one second later books the time-out; counted from the
    // first poll, the cool-down runs from 1 s to 16 s.
    w.failReads(chrome(), AutomationError::timedOut);
    w.later(1);
    w.watcher.tick(); // the time-out: one failure, the drift stays
    EXPECT_EQ(w.watcher.readFailures(), 1);
    w.showPage(chrome(), kShorts);
    const int readsAtTimeout = w.reads(chrome());
    // Polls 1 s to 14 s after the time-out, all inside the cool-down: no read, no change of the
    // failure count, and the drift stays current.
    for (int i = 0; i < 14; ++i) {
        w.later(1);
        w.watcher.tick();
    }
    EXPECT_EQ(w.reads(chrome()), readsAtTimeout);
    EXPECT_EQ(w.watcher.readFailures(), 1) << "the cool-down leaves the counter alone";
    EXPECT_TRUE(w.watcher.current());
    // Exactly at the end the cool-down is over, so the comparison leaves the end moment out. The
    // good read sets the count back to 0 and, being the same page, logs no second drift.
    w.later(1); // 15 s after the time-out
    w.watcher.tick();
    EXPECT_EQ(w.reads(chrome()), readsAtTimeout + 1);
    EXPECT_EQ(w.watcher.readFailures(), 0);
    EXPECT_EQ(w.log, QStringList{"drift:" + kShorts});
}

// --- The permission cache ---

TEST(DriftWatcherPermissions, AnswersOtherThanGrantedAreAskedAgainAfterFiveSeconds) {
    struct Row {
        AutomationError code;
        AutomationState state;
    };
    const Row rows[] = {
        {.code = AutomationError::notPermitted, .state = AutomationState::denied},
        {.code = AutomationError::notRunning, .state = AutomationState::notRunning},
        {.code = AutomationError::noNumber, .state = AutomationState::unknown},
        {.code = AutomationError::wouldAsk, .state = AutomationState::notAsked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.code));
        World w;
        w.automation.setCode(kChrome, row.code);
        EXPECT_EQ(w.watcher.automationState(chrome()), row.state);
        // Just under the five seconds, so the answer comes from the cache. 4.75 and 0.25 are exact
        // in binary and add up to 5 without a rounding error.
        w.later(4.75);
        EXPECT_EQ(w.watcher.automationState(chrome()), row.state);
        EXPECT_EQ(w.automation.callCount(kChrome), 1);
        w.later(0.25);
        EXPECT_EQ(w.watcher.automationState(chrome()), row.state);
        // At exactly five seconds the answer is too old and is asked for again. The wouldAsk row
        // also queues a prompt, which does not count here because the job has not run.
        EXPECT_EQ(w.automation.callCount(kChrome), 2);
        EXPECT_EQ(w.automation.lastAsk(kChrome), false) << "the main thread never prompts";
    }
}

TEST(DriftWatcherPermissions, GrantedIsNeverAskedAgain) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    // An hour is 3600 polls, each with a read, on a single permission query. A permission taken
    // away later is therefore noticed by a refused read and not by asking.
    w.scheduler.advance(3600);
    EXPECT_EQ(w.reads(chrome()), 3600);
    EXPECT_EQ(w.automation.callCount(kChrome), 1);
}

TEST(DriftWatcherPermissions, TheCacheIsKeptPerBrowser) {
    World w;
    w.automation.setCode(kSafari, AutomationError::notPermitted);
    EXPECT_EQ(w.watcher.automationState(chrome()), AutomationState::granted);
    EXPECT_EQ(w.watcher.automationState(safari()), AutomationState::denied);
    w.automation.setCode(kSafari, AutomationError::none);
    w.later(5);
    EXPECT_EQ(w.watcher.automationState(safari()), AutomationState::granted);
    EXPECT_EQ(w.automation.callCount(kChrome), 1);
    EXPECT_EQ(w.automation.callCount(kSafari), 2);
}

TEST(DriftWatcherPermissions, ANeverAskedBrowserGetsOnePromptInTheBackground) {
    World w;
    w.automation.setCode(kChrome, AutomationError::wouldAsk);
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    // The stored notAsked expires after five seconds and is asked for again during these polls,
    // but a prompt is already under way, so no second job is queued.
    w.scheduler.advance(10); // ten polls while the prompt is open
    ASSERT_EQ(w.scheduler.backgroundCount(), 1);
    EXPECT_EQ(w.scheduler.backgroundPriority(0), WorkPriority::UserInitiated);
    EXPECT_EQ(w.reads(chrome()), 0);
    EXPECT_TRUE(w.log.isEmpty());

    // The user allows it; the answer comes back on the main thread and polls at once.
    w.automation.setCode(kChrome, AutomationError::none);
    // Runs the prompt on this thread; the answer is posted and waits for the scheduler, as it
    // would wait for the main thread.
    w.scheduler.runNextBackground();
    EXPECT_EQ(w.automation.lastAsk(kChrome), true);
    EXPECT_EQ(w.reads(chrome()), 0) << "nothing runs before the answer reaches the main thread";
    // Taken after the prompt, which is a query too, so a difference later on could come only from
    // the answer's poll.
    const int queries = w.automation.callCount(kChrome);
    // Brings the posted answer: it stores the state, sends the event and polls at once, without
    // waiting for the next timer.
    w.scheduler.runPending();
    EXPECT_EQ(w.reads(chrome()), 1);
    EXPECT_EQ(w.log, (QStringList{"event:browser_access", "drift:" + kShorts}));
    EXPECT_EQ(w.automation.callCount(kChrome), queries) << "the answer was stored";

    ASSERT_EQ(w.usage.events().size(), 1);
    const auto& e = w.usage.events().first();
    EXPECT_EQ(e.name, "browser_access");
    EXPECT_TRUE(e.once);
    EXPECT_EQ(e.onceKey, QStringLiteral("browser_com.google.Chrome"));
    EXPECT_EQ(std::get<QString>(e.properties.value("browser")), "Google Chrome");
    EXPECT_EQ(std::get<bool>(e.properties.value("granted")), true);
    EXPECT_EQ(e.properties.size(), 2);
}

TEST(DriftWatcherPermissions, TheConsentAnswerIsStoredAndOnlyGrantedOrDeniedIsAnEvent) {
    struct Row {
        AutomationError answer;
        std::optional<bool> granted; // the event's "granted", none for no event
        QStringList log;             // what the answer's poll reports
        int promptsLater;            // prompts once the answer is 5 s old and still unasked
    };
    const Row rows[] = {
        // granted is kept for good
        {.answer = AutomationError::none,
         .granted = true,
         .log = {"drift:" + kShorts},
         .promptsLater = 0},
        {.answer = AutomationError::notPermitted,
         .granted = false,
         .log = {"problem:Google Chrome"},
         .promptsLater = 1},
        {.answer = AutomationError::notRunning,
         .granted = std::nullopt,
         .log = {},
         .promptsLater = 1},
        {.answer = AutomationError::noNumber,
         .granted = std::nullopt,
         .log = {"drift:" + kShorts},
         .promptsLater = 1},
        {.answer = AutomationError::wouldAsk,
         .granted = std::nullopt,
         .log = {},
         .promptsLater = 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.answer));
        World w;
        w.automation.setCode(kChrome, AutomationError::wouldAsk);
        w.front(chrome());
        w.showPage(chrome(), kShorts);
        w.watcher.tick();
        ASSERT_EQ(w.scheduler.backgroundCount(), 1);
        w.automation.setCode(kChrome, row.answer);
        w.scheduler.runNextBackground();
        // No drift was current here, so a denied answer logs the problem without a clear, and
        // notRunning and wouldAsk log nothing.
        w.scheduler.runPending();
        // The event goes first, then the answer's poll.
        EXPECT_EQ(w.log,
                  (row.granted ? QStringList{"event:browser_access"} : QStringList{}) + row.log);
        if (row.granted) {
            ASSERT_EQ(w.usage.names(), QStringList{"browser_access"});
            EXPECT_EQ(std::get<bool>(w.usage.events().first().properties.value("granted")),
                      *row.granted);
        } else {
            EXPECT_TRUE(w.usage.events().isEmpty());
        }
        // The prompt is no longer under way: a browser still unasked later gets a new one.
        w.automation.setCode(kChrome, AutomationError::wouldAsk);
        // After five seconds each stored answer except granted is asked for again, now gives
        // wouldAsk and leads to a new prompt. With granted there is no query and so no prompt.
        w.later(5);
        w.watcher.tick();
        EXPECT_EQ(w.scheduler.backgroundCount(), row.promptsLater);
    }
}

TEST(DriftWatcherPermissions, AnAnswerArrivingAfterTheWatcherIsGoneIsStillAnEvent) {
    World w;
    w.automation.setCode(kChrome, AutomationError::wouldAsk);
    auto watcher = std::make_unique<DriftWatcher>(w.settings, w.stats, w.focus, w.script,
                                                  w.geometry, w.workspace, w.scheduler, w.clock);
    // Asking for the state is enough to queue the prompt; it takes no poll.
    EXPECT_EQ(watcher->automationState(chrome()), AutomationState::notAsked);
    watcher.reset();
    w.automation.setCode(kChrome, AutomationError::none);
    w.scheduler.runAllBackground();
    // The event does not need the watcher and is still sent; the poll that would follow belongs to
    // it and is dropped.
    w.scheduler.runPending();
    EXPECT_EQ(w.usage.names(), QStringList{"browser_access"});
    EXPECT_EQ(w.reads(chrome()), 0);
}

// --- Denial episodes ---

TEST(DriftWatcherDenial, ADenialIsReportedOncePerEpisode) {
    World w;
    w.driftInChrome();
    ASSERT_EQ(w.log, QStringList{"drift:" + kShorts});

    // The user turns the permission off: the next read fails as not permitted.
    w.automation.setCode(kChrome, AutomationError::notPermitted);
    // The cache says granted for good, so the changed permission code alone would go unnoticed;
    // the refusal of the read is what turns the stored state to denied.
    w.failReads(chrome(), AutomationError::notPermitted);
    w.later(1);
    w.watcher.tick();
    // The refused read clears the drift at once, without waiting for three failures, and the
    // problem is left to the next poll.
    EXPECT_EQ(w.log.last(), "clear:kept");
    EXPECT_EQ(w.watcher.readFailures(), 0) << "a denial is no read failure";
    EXPECT_EQ(w.watcher.automationState(chrome()), AutomationState::denied);

    const int readsWhileDenied = w.reads(chrome());
    for (int i = 0; i < 20; ++i) {
        w.later(1);
        w.watcher.tick();
    }
    EXPECT_EQ(w.log.count("problem:Google Chrome"), 1);
    EXPECT_EQ(w.reads(chrome()), readsWhileDenied) << "no scripting without permission";

    // Allowed again: within five seconds a read succeeds and ends the episode.
    w.automation.setCode(kChrome, AutomationError::none);
    w.showPage(chrome(), kShorts);
    // Five polls one second apart reach the end of the five-second cache wherever it stands, and
    // the read that follows ends the episode.
    for (int i = 0; i < 5; ++i) {
        w.later(1);
        w.watcher.tick();
    }
    EXPECT_GT(w.reads(chrome()), readsWhileDenied);
    EXPECT_TRUE(w.watcher.current());

    // A new denial is reported again.
    w.automation.setCode(kChrome, AutomationError::notPermitted);
    w.failReads(chrome(), AutomationError::notPermitted);
    // The first of these polls has its read refused, the next one finds the state denied and
    // reports it; the third shows that it is not repeated.
    for (int i = 0; i < 3; ++i) {
        w.later(1);
        w.watcher.tick();
    }
    EXPECT_EQ(w.log.count("problem:Google Chrome"), 2);
}

TEST(DriftWatcherDenial, AGrantedBrowserWhoseReadIsRefusedIsReportedAtTheNextPoll) {
    World w;
    w.front(chrome());
    w.failReads(chrome(), AutomationError::notPermitted);
    w.watcher.tick(); // granted in the cache, but the browser refuses
    EXPECT_TRUE(w.log.isEmpty());
    w.later(1);
    w.watcher.tick();
    EXPECT_EQ(w.log, QStringList{"problem:Google Chrome"});
    EXPECT_EQ(w.automation.callCount(kChrome), 1) << "the refused read was booked as denied";
}

TEST(DriftWatcherDenial, APollAskedForDuringThePermissionAlertDoesNothing) {
    World w;
    w.watcher.start();
    w.automation.setCode(kChrome, AutomationError::notPermitted);
    w.front(chrome());
    w.showPage(safari(), kTikTok);
    int depth = 0;
    w.duringAlert = [&] {
        ++depth;
        // While the modal alert is up the user brings Safari forward, the timer comes due,
        // the activation poll runs and a caller asks for a poll; Safari is denied too.
        ModalScope modal(w.scheduler);
        // Brings Safari to the front and sends the notice, which sets up a poll 0.4 s later.
        w.workspace.activate(RunningApp{kSafariPid, kSafari});
        // Safari is still allowed and shows a page under a rule, so a poll that ran here would log
        // a drift.
        w.watcher.tick();
        // Takes the activation poll past its 0.4 s and the timer past three firings while the
        // alert is open.
        w.scheduler.advance(3);
        // Now a poll that ran would report a second problem and open a second alert inside the
        // first.
        w.automation.setCode(kSafari, AutomationError::notPermitted);
        w.watcher.tick();
        EXPECT_TRUE(w.log == QStringList{"problem:Google Chrome"})
            << w.log.join(", ").toStdString();
    };
    w.watcher.tick();
    EXPECT_EQ(depth, 1) << "no second alert on top of the first";
    EXPECT_EQ(w.log, QStringList{"problem:Google Chrome"});
    EXPECT_FALSE(w.watcher.current());
    EXPECT_EQ(w.reads(safari()), 0);

    // Once the alert is gone the held poll comes and looks at what is in front now.
    w.duringAlert = nullptr;
    w.scheduler.runPending();
    EXPECT_EQ(w.log, (QStringList{"problem:Google Chrome", "problem:Safari"}));
}

TEST(DriftWatcherDenial, TheDriftFoundAfterTheAlertIsNotWipedByTheAlertsPoll) {
    World w;
    w.watcher.start();
    w.automation.setCode(kChrome, AutomationError::notPermitted);
    w.front(chrome());
    w.showPage(safari(), kTikTok);
    w.duringAlert = [&] {
        ModalScope modal(w.scheduler);
        w.workspace.activate(RunningApp{kSafariPid, kSafari});
        w.scheduler.advance(2); // the activation poll comes due inside the alert
        w.watcher.tick();
    };
    // The outer poll goes on to clear the drift once the alert returns. Had an inner poll set
    // Safari's drift by then, that clear would wipe it, so the inner polls have to wait.
    w.watcher.tick();
    EXPECT_EQ(w.log, QStringList{"problem:Google Chrome"});
    w.duringAlert = nullptr;
    w.scheduler.runPending();
    EXPECT_EQ(w.log, (QStringList{"problem:Google Chrome", "drift:" + kTikTok}));
    ASSERT_TRUE(w.watcher.current());
    EXPECT_EQ(w.watcher.current()->browser, safari());
}

// --- Failed reads ---

TEST(DriftWatcherReads, FailedReadsClearTheDriftOnTheThirdInARow) {
    // S a page under a rule, F a failed read, N a failure without a number, Z an empty reply
    // (no window), E a refusal (not permitted).
    struct Row {
        const char* steps;
        QStringList log;
        int failures;
    };
    const QString drift = "drift:" + kShorts;
    // Traced: in SFFSFF the second S sets the count from 2 back to 0 and the last two steps bring
    // it to 2, short of clearing. In SFFFF the third F clears and the fourth counts to 4 with no
    // drift left to clear. In SFFE the refusal clears at once and the count stays at 2.
    const Row rows[] = {
        {.steps = "SFFS", .log = {drift}, .failures = 0},
        {.steps = "SFFSFF", .log = {drift}, .failures = 2},
        {.steps = "SFFF", .log = {drift, "clear:kept"}, .failures = 3},
        {.steps = "SFFFF", .log = {drift, "clear:kept"}, .failures = 4},
        {.steps = "SFFFS", .log = {drift, "clear:kept", drift}, .failures = 0},
        {.steps = "SNNN", .log = {drift, "clear:kept"}, .failures = 3},
        {.steps = "SZZZ", .log = {drift, "clear:kept"}, .failures = 3},
        {.steps = "SFZN", .log = {drift, "clear:kept"}, .failures = 3},
        {.steps = "SFE", .log = {drift, "clear:kept"}, .failures = 1},
        {.steps = "SFFE", .log = {drift, "clear:kept"}, .failures = 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        World w;
        w.front(chrome());
        for (const char* c = row.steps; *c; ++c) {
            switch (*c) {
            case 'S':
                w.showPage(chrome(), kShorts);
                break;
            case 'F':
                // A plain failure, not a time-out: that would start the cool-down, and the next
                // polls would not read at all.
                w.failReads(chrome(), AutomationError::noSuchObject);
                break;
            case 'N':
                w.failReads(chrome(), AutomationError::noNumber);
                break;
            case 'Z':
                // An answer without an error, yet without a tab; the watcher counts it as a failed
                // read like the others.
                w.showNoWindow(chrome());
                break;
            case 'E':
                // A refusal stands last in its rows, since the state it leaves behind keeps later
                // polls from reading.
                w.failReads(chrome(), AutomationError::notPermitted);
                break;
            }
            w.later(1);
            w.watcher.tick();
        }
        EXPECT_EQ(w.log, row.log);
        EXPECT_EQ(w.watcher.readFailures(), row.failures);
    }
}

// --- Drift identity ---

TEST(DriftWatcherDrifts, TheDriftCarriesTheBrowserTabRuleWindowAndTabPoint) {
    World w;
    w.driftInChrome();
    ASSERT_EQ(w.drifts.size(), 1);
    const Drift& d = w.drifts.first();
    EXPECT_EQ(d.browser, chrome());
    EXPECT_EQ(d.pid, kChromePid);
    EXPECT_EQ(d.tab, (TabInfo{QUrl(kShorts), 2, 5}));
    EXPECT_EQ(d.ruleName, "Shorts");
    EXPECT_EQ(d.ruleID, w.settings.rules().first().id);
    EXPECT_EQ(d.scope, RuleScope::Always);
    // The flip from y-down to y-up on a screen 900 high: the window's lower edge is at 20 + 700 =
    // 720 from the top, so its origin is at 900 - 720 = 180.
    const Rect window{10, 900 - (20 + 700), 1000, 700};
    EXPECT_EQ(d.window, window);
    // Worked out by the same function, so this shows that it was given the right flavour, tab and
    // window and not that the point itself is right.
    EXPECT_EQ(d.tabPoint, ScreenGeometry::tabPoint(Browser::Flavor::chromium, d.tab, window));
    EXPECT_EQ(w.watcher.current(), d);
}

TEST(DriftWatcherDrifts, WithoutAFrontWindowThereIsNoTabPoint) {
    World w;
    w.front(safari());
    w.showPage(safari(), kShorts);
    w.windows.add(kSafariPid, 0, 0, 200, 600); // too narrow to be the browser window
    w.watcher.tick();
    ASSERT_EQ(w.drifts.size(), 1);
    EXPECT_FALSE(w.drifts.first().window);
    EXPECT_FALSE(w.drifts.first().tabPoint);
}

TEST(DriftWatcherDrifts, LaterPollsRefreshReplaceOrEndTheDrift) {
    struct Row {
        const char* name;
        std::function<void(World&)> change;
        QStringList log; // after the first drift
    };
    const Row rows[] = {
        {.name = "same page, window moved",
         .change =
             [](World& w) {
                 // The old window goes first, as the list runs front to back and the first one
                 // added would still be in front.
                 w.windows.clear();
                 w.windows.add(kChromePid, 300, 40, 900, 600);
             },
         .log = {}},
        {.name = "same page, another tab index",
         .change = [](World& w) { w.showPage(chrome(), kShorts, 4, 6); },
         .log = {}},
        {.name = "rule renamed while current",
         .change =
             [](World& w) {
                 QList<SiteRule> rules = w.settings.rules();
                 // The id stays the same and the address too, so the drift goes on and takes over
                 // the new name.
                 rules[0].name = QStringLiteral("Short videos");
                 w.settings.setRules(rules);
             },
         .log = {}},
        {.name = "another page under a rule",
         .change = [](World& w) { w.showPage(chrome(), kOtherShorts); },
         .log = {"drift:" + kOtherShorts}},
        {.name = "the same page in another browser",
         .change =
             [](World& w) {
                 // The page is the same, but the browser is part of what makes a drift, so this is
                 // a new one.
                 w.front(safari());
                 w.showPage(safari(), kShorts);
             },
         .log = {"drift:" + kShorts}},
        {.name = "a page without a rule",
         .change = [](World& w) { w.showPage(chrome(), kPlain); },
         .log = {"clear:moved"}},
        {.name = "the rule disabled meanwhile",
         .change =
             [](World& w) {
                 QList<SiteRule> rules = w.settings.rules();
                 rules[0].enabled = false;
                 w.settings.setRules(rules);
             },
         .log = {"clear:moved"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        w.driftInChrome();
        w.log.clear();
        row.change(w);
        w.later(1);
        w.watcher.tick();
        EXPECT_EQ(w.log, row.log) << "a replaced drift gets no onClear";
        if (!w.watcher.current())
            continue;
        // The current drift always describes what the last poll saw.
        const Drift& c = *w.watcher.current();
        const auto front = w.workspace.frontmost();
        EXPECT_EQ(c.pid, front->pid);
        std::optional<TabInfo> now;
        w.script.readActiveTab(c.browser, [&](const std::optional<TabInfo>& t) { now = t; });
        EXPECT_EQ(c.tab, now);
        EXPECT_EQ(c.ruleName, w.settings.rules().first().name);
        // For Safari no window was added, so both sides are empty there.
        EXPECT_EQ(c.window, w.geometry.frontWindowFrame(c.pid));
    }
}

TEST(DriftWatcherDrifts, APageStillOpenIsReportedAnewOnceTheCatLetGo) {
    World w;
    w.driftInChrome();
    // With no current drift, the next poll has nothing to compare the page with and reports it as
    // new.
    w.watcher.setCurrent(std::nullopt); // the chase ended
    w.later(1);
    w.watcher.tick();
    EXPECT_EQ(w.log, (QStringList{"drift:" + kShorts, "drift:" + kShorts}));
}

// --- The rule decision ---

TEST(DriftWatcherEvaluate, LetThroughFocusRulesGiveWayOnlyToAlwaysRules) {
    World w;
    // The first match in list order wins: for reddit.com/r/all in a session that is Reddit front.
    // Once it is let through, the search goes on among always rules alone and finds Reddit all;
    // for the front page it finds Reddit whole.
    const SiteRule redditFront =
        SiteRule::make("Reddit front", "reddit.com/$ reddit.com/r/all", true, RuleScope::Focus);
    const SiteRule redditAll = SiteRule::make("Reddit all", "reddit.com/r/all");
    const SiteRule ytHome = SiteRule::make("YouTube home", "youtube.com/$", true, RuleScope::Focus);
    const SiteRule ytHome2 =
        SiteRule::make("YouTube home too", "youtube.com/$", true, RuleScope::Focus);
    const SiteRule ytAll = SiteRule::make("YouTube all", "youtube.com", false);
    // The capital letter in the pattern must not matter: the address has its host in lower case.
    const SiteRule redditWhole = SiteRule::make("Reddit whole", "Reddit.com");
    w.settings.setRules({redditFront, redditAll, ytHome, ytHome2, ytAll, redditWhole});

    struct Row {
        const char* url;
        bool session;
        QList<QUuid> letThrough;
        bool guardOn;
        QString expected;
    };
    const Row rows[] = {
        {.url = "https://www.reddit.com/r/all",
         .session = false,
         .letThrough = {},
         .guardOn = true,
         .expected = "Reddit all"},
        {.url = "https://www.reddit.com/r/all",
         .session = true,
         .letThrough = {},
         .guardOn = true,
         .expected = "Reddit front"},
        {.url = "https://www.reddit.com/r/all",
         .session = true,
         .letThrough = {redditFront.id},
         .guardOn = true,
         .expected = "Reddit all"},
        {.url = "HTTPS://WWW.REDDIT.COM/R/ALL",
         .session = true,
         .letThrough = {redditFront.id},
         .guardOn = true,
         .expected = "Reddit all"},
        {.url = "https://www.reddit.com/",
         .session = true,
         .letThrough = {redditFront.id},
         .guardOn = true,
         .expected = "Reddit whole"},
        {.url = "https://www.reddit.com/",
         .session = true,
         .letThrough = {},
         .guardOn = true,
         .expected = "Reddit front"},
        {.url = "https://www.youtube.com/",
         .session = true,
         .letThrough = {},
         .guardOn = true,
         .expected = "YouTube home"},
        // A second focus rule on the page is never considered, a disabled always rule skipped.
        {.url = "https://www.youtube.com/",
         .session = true,
         .letThrough = {ytHome.id},
         .guardOn = true,
         .expected = "none"},
        {.url = "https://www.youtube.com/",
         .session = false,
         .letThrough = {},
         .guardOn = true,
         .expected = "none"},
        // Guard off: no session counts, so only always rules match.
        {.url = "https://www.reddit.com/r/all",
         .session = true,
         .letThrough = {},
         .guardOn = false,
         .expected = "Reddit all"},
        {.url = "https://www.reddit.com/",
         .session = true,
         .letThrough = {},
         .guardOn = false,
         .expected = "Reddit whole"},
        {.url = "about:blank",
         .session = true,
         .letThrough = {},
         .guardOn = true,
         .expected = "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        World v;
        // Copies the rules with their ids, so the ids in letThrough, taken from this list, name
        // the same rules in the new World.
        v.settings.setRules(w.settings.rules());
        v.settings.setGuardOn(row.guardOn);
        if (row.session)
            v.startSession();
        for (const QUuid& id : row.letThrough)
            v.focus.allowRule(id);
        // The decision is asked for directly, with no poll: what is in front and what the cache
        // holds play no part.
        EXPECT_EQ(ruleName(v.watcher.evaluate(TabInfo{QUrl(row.url), 1, 1})), row.expected);
    }
}

TEST(DriftWatcherEvaluate, WholeSiteSettingDoesNotWidenTheReplacementLookup) {
    World w;
    const SiteRule feed = SiteRule::make("Feed", "youtube.com/$", true, RuleScope::Focus);
    // The pattern ends in $, so as written it covers /shorts/ and not /shorts/abc.
    const SiteRule shorts = SiteRule::make("Shorts", "youtube.com/shorts/$");
    w.settings.setRules({feed, shorts});
    // Widens Feed to the whole site during a session, which is why it matches /shorts/abc at
    // first.
    w.settings.setFocusWholeSites(true);
    w.startSession();
    const TabInfo page{QUrl("https://www.youtube.com/shorts/abc"), 1, 1};
    EXPECT_EQ(ruleName(w.watcher.evaluate(page)), "Feed");
    w.focus.allowRule(feed.id);
    // The search for a replacement takes the patterns as written, and Shorts does not cover this
    // page. A widened search would have given Shorts.
    EXPECT_EQ(ruleName(w.watcher.evaluate(page)), "none");
}

// --- The swat ---

TEST(DriftWatcherSwat, OnlyAPageStillUnderARuleIsClosed) {
    struct Row {
        const char* name;
        std::function<void(World&)> change;
        QStringList log;
        bool keepsCurrent;
        int closeScripts;
    };
    const Row rows[] = {
        {.name = "guard switched off",
         .change = [](World& w) { w.settings.setGuardOn(false); },
         .log = {"clear:kept"},
         .keepsCurrent = false,
         .closeScripts = 0},
        {.name = "the tab cannot be read",
         .change = [](World& w) { w.failReads(chrome(), AutomationError::noSuchObject); },
         .log = {"clear:kept"},
         .keepsCurrent = false,
         .closeScripts = 0},
        {.name = "the browser has no window",
         .change = [](World& w) { w.showNoWindow(chrome()); },
         .log = {"clear:kept"},
         .keepsCurrent = false,
         .closeScripts = 0},
        {.name = "the page was left",
         .change = [](World& w) { w.showPage(chrome(), kPlain); },
         .log = {"clear:kept"},
         .keepsCurrent = false,
         .closeScripts = 0},
        {.name = "the close fails",
         .change =
             [](World& w) {
                 w.letCloses(chrome(), TabReply::failed(AutomationError::noSuchObject));
             },
         .log = {},
         .keepsCurrent = true,
         .closeScripts = 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        w.driftInChrome();
        // A copy, because the swat may clear the watcher's own drift.
        const Drift chased = *w.watcher.current();
        w.log.clear();
        row.change(w);
        // The swat reads the tab anew before it closes anything. One failed read is enough to give
        // up and clear, where polls wait for the third; after a failed close the page is still
        // open, so the drift stays.
        EXPECT_EQ(w.swat(chased), false);
        EXPECT_EQ(w.log, row.log);
        EXPECT_EQ(w.watcher.current().has_value(), row.keepsCurrent);
        if (row.keepsCurrent) {
            EXPECT_EQ(w.watcher.current(), chased);
        }
        EXPECT_EQ(w.closes(chrome()), row.closeScripts);
        EXPECT_EQ(w.stats.closedToday(), 0);
        EXPECT_TRUE(w.usage.events().isEmpty());
        EXPECT_TRUE(w.scheduler.pendingDelays().isEmpty());
    }
}

TEST(DriftWatcherSwat, AClosedTabIsCountedReportedAndPolledAgainInThatOrder) {
    World w;
    w.driftInChrome();
    const Drift chased = *w.watcher.current();
    // Meanwhile the user moved on to another short, and the rule was renamed.
    QList<SiteRule> rules = w.settings.rules();
    rules[0].name = QStringLiteral("Short videos");
    w.settings.setRules(rules);
    // The swat has to act on what it reads now: the other short in tab 3 of 4 with id 612, not the
    // page and place kept in chased.
    w.tabs.answerReads(kChrome, FakeBrowserTabs::tab(kOtherShorts, 3, 4, 612));
    w.letCloses(chrome());
    w.log.clear();

    const double at = w.clock.uptime();
    EXPECT_EQ(w.swat(chased), true);
    EXPECT_EQ(w.tabs.requests().last().tabID, 612) << "the close names the tab that was read";
    EXPECT_EQ(w.log, (QStringList{"stats:1", "event:first_tab_closed", "event:tab_closed",
                                  "closed:" + kOtherShorts}))
        << "no onClear, and the drift is no longer current when onClosed runs";
    EXPECT_FALSE(w.watcher.current());

    ASSERT_EQ(w.usage.events().size(), 2);
    // Sent with each close and marked once without a key; thinning it out is left to the sink.
    const auto& first = w.usage.events().at(0);
    EXPECT_TRUE(first.once);
    EXPECT_EQ(first.onceKey, std::nullopt);
    EXPECT_EQ(first.properties, (UsageProperties{{"list", QStringLiteral("always")}}));
    const auto& closed = w.usage.events().at(1);
    EXPECT_FALSE(closed.once);
    EXPECT_EQ(closed.properties, (UsageProperties{{"list", QStringLiteral("always")}}));

    ASSERT_EQ(w.closedDrifts.size(), 1);
    // Everything but the tab and the rule name carries over from the chased drift, the tab point
    // included, although the tab index and count have changed.
    Drift expected = chased;
    expected.tab = TabInfo{QUrl(kOtherShorts), 3, 4, 612};
    expected.ruleName = QStringLiteral("Short videos");
    EXPECT_EQ(w.closedDrifts.first(), expected);

    // One poll 2.5 s later.
    EXPECT_EQ(w.scheduler.pendingDelays(), QList<double>{at + 2.5});
    const int reads = w.reads(chrome());
    // The watcher was not started, so no timer runs and the read at 2.5 s can only be the
    // follow-up poll.
    w.scheduler.advance(2.25);
    EXPECT_EQ(w.reads(chrome()), reads);
    w.scheduler.advance(0.25);
    EXPECT_EQ(w.reads(chrome()), reads + 1);
}

TEST(DriftWatcherSwat, AFocusRuleCloseIsBookedOnTheFocusList) {
    World w;
    w.startSession();
    w.front(chrome());
    w.showPage(chrome(), kRedditAll);
    w.watcher.tick();
    ASSERT_TRUE(w.watcher.current());
    EXPECT_EQ(w.watcher.current()->scope, RuleScope::Focus);
    w.letCloses(chrome());
    w.usage.clear();
    EXPECT_EQ(w.swat(*w.watcher.current()), true);
    ASSERT_EQ(w.usage.names(), (QStringList{"first_tab_closed", "tab_closed"}));
    for (const auto& e : w.usage.events())
        EXPECT_EQ(std::get<QString>(e.properties.value("list")), "focus");
    EXPECT_EQ(w.closedDrifts.first().scope, RuleScope::Focus);
}

TEST(DriftWatcherSwat, TheFollowUpPollIsDroppedWithTheWatcher) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.letCloses(chrome());
    auto watcher = std::make_unique<DriftWatcher>(w.settings, w.stats, w.focus, w.script,
                                                  w.geometry, w.workspace, w.scheduler, w.clock);
    watcher->tick();
    ASSERT_TRUE(watcher->current());
    std::optional<bool> closed;
    watcher->closeIfStillDrifting(*watcher->current(), [&](bool c) { closed = c; });
    ASSERT_EQ(closed, true);
    const int reads = w.reads(chrome());
    watcher.reset();
    // Half a second past the due time: the scheduler's clock passes the delay, but no poll may
    // come from a watcher that is gone.
    w.scheduler.advance(3);
    EXPECT_EQ(w.reads(chrome()), reads);
}

// --- Waiting for the browser: the poll and the swat go on when the answer comes ---

TEST(DriftWatcherWaiting, PollResumesWhenTheBrowserAnswersAndNoSecondOneStartsMeanwhile) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    // From here on the browser does not answer until released, so tick() returns with the poll
    // half done.
    w.tabs.hold(true);
    w.watcher.tick();
    EXPECT_TRUE(w.watcher.polling());
    EXPECT_EQ(w.tabs.heldCount(), 1);
    // The timer and activations keep coming while the browser takes its time.
    w.watcher.tick();
    w.watcher.tick();
    // The later ticks found the poll still waiting and sent nothing; otherwise reads would pile up
    // behind a slow browser and be answered one after the other.
    EXPECT_EQ(w.reads(chrome()), 1);
    EXPECT_TRUE(w.log.isEmpty());

    w.tabs.releaseAll();
    EXPECT_FALSE(w.watcher.polling());
    EXPECT_EQ(w.log, QStringList{"drift:" + kShorts});
    w.watcher.tick();
    EXPECT_EQ(w.reads(chrome()), 2);
}

TEST(DriftWatcherWaiting, AnswerAfterTheGuardWasTurnedOffReportsNothing) {
    World w;
    w.seedCurrent();
    w.front(chrome());
    // TikTok is under a rule and is not the seeded page, so with the guard on this answer would
    // log a new drift.
    w.showPage(chrome(), kTikTok);
    w.tabs.hold(true);
    w.watcher.tick();
    // The read is already on its way; what counts is the switch at the time of the answer.
    w.settings.setGuardOn(false);
    w.tabs.releaseAll();
    EXPECT_EQ(w.log, QStringList{"clear:kept"});
    EXPECT_TRUE(w.drifts.isEmpty());
}

TEST(DriftWatcherWaiting, AnswerAfterTheWatcherIsGoneTouchesNothing) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.letCloses(chrome());
    w.tabs.hold(true);
    std::optional<bool> closed;
    {
        // Built on World's script, which lives on, so the held answers do come back and have to be
        // stopped on the watcher's side.
        DriftWatcher gone(w.settings, w.stats, w.focus, w.script, w.geometry, w.workspace,
                          w.scheduler, w.clock);
        gone.onDrift = [&](const Drift&) {
            ADD_FAILURE() << "a drift from a watcher that is gone";
        };
        gone.tick();
        // A second read is now held beside the poll's; the drift is given by hand, since the
        // watcher has found none yet.
        gone.closeIfStillDrifting(Drift{chrome(), kChromePid, TabInfo{QUrl(kShorts), 1, 1},
                                        QStringLiteral("Shorts"), QUuid::createUuid(),
                                        RuleScope::Always, std::nullopt, std::nullopt},
                                  [&](bool c) { closed = c; });
    }
    w.tabs.releaseAll();
    // Whoever waits for the swat still gets an answer, false, and not silence.
    EXPECT_EQ(closed, false);
    EXPECT_EQ(w.closes(chrome()), 0);
    EXPECT_EQ(w.stats.closedToday(), 0);
}

TEST(DriftWatcherWaiting, SwatClosesOnceBothAnswersCameAndAReadFromBeforeItIsLetGo) {
    World w;
    w.driftInChrome();
    const Drift chased = *w.watcher.current();
    w.letCloses(chrome());
    w.tabs.hold(true);
    w.log.clear();
    // A poll's read is under way when the cat swats.
    w.later(1);
    w.watcher.tick();
    std::optional<bool> closed;
    w.watcher.closeIfStillDrifting(chased, [&](bool c) { closed = c; });
    EXPECT_FALSE(closed);
    w.tabs.releaseNext(); // the poll's read: the shorts tab, still there
    w.tabs.releaseNext(); // the swat's read
    EXPECT_FALSE(closed) << "closed only when the browser says the tab is gone";
    EXPECT_EQ(w.closes(chrome()), 1);
    w.tabs.releaseNext(); // the close
    EXPECT_EQ(closed, true);
    EXPECT_EQ(w.log, (QStringList{"stats:1", "event:first_tab_closed", "event:tab_closed",
                                  "closed:" + kShorts}));

    // A read the poll began before the close ended tells of the closed tab: it is let go,
    // not taken for a page still open.
    w.log.clear();
    w.tabs.hold(true);
    // Moves the clock alone, so the follow-up poll from the first close, due after 2.5 s, does not
    // mix in.
    w.later(1);
    w.watcher.tick();
    // The swat works from the drift it is given; there is no current one at this point.
    w.watcher.closeIfStillDrifting(chased, [](bool) {});
    // Place 0 is the poll's read and place 1 the swat's. Once place 1 is released, the close it
    // leads to takes the same place, so the poll's answer comes last.
    ASSERT_EQ(w.tabs.heldCount(), 2);
    w.tabs.release(1); // the swat's read
    w.tabs.release(1); // its close
    w.tabs.release(0); // the poll's read, from before
    EXPECT_EQ(w.log, (QStringList{"stats:2", "event:first_tab_closed", "event:tab_closed",
                                  "closed:" + kShorts}));
    EXPECT_FALSE(w.watcher.current());
    // A read that is let go still ends its poll; otherwise the watcher would wait for ever and
    // poll no more.
    EXPECT_FALSE(w.watcher.polling());
}

// --- Timing of the polls ---

TEST(DriftWatcherTiming, TheTimerPollsEverySecondInTheDefaultMode) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    ASSERT_EQ(w.scheduler.timers().size(), 1);
    const auto timer = w.scheduler.timers().first();
    EXPECT_EQ(timer.interval, 1.0);
    EXPECT_EQ(timer.tolerance, 0.2);
    EXPECT_EQ(timer.mode, RunLoopMode::Default);

    // No time passes, so a poll made by start() itself would show up here.
    w.scheduler.runPending();
    EXPECT_EQ(w.automation.callCount(), 0) << "no poll at start";
    // Three quarters of the interval without a poll, then the first at 1 s; the 3 s after that
    // bring those at 2, 3 and 4 s.
    w.scheduler.advance(0.75);
    EXPECT_EQ(w.reads(chrome()), 0);
    w.scheduler.advance(0.25);
    EXPECT_EQ(w.reads(chrome()), 1);
    w.scheduler.advance(3);
    EXPECT_EQ(w.reads(chrome()), 4);
}

TEST(DriftWatcherTiming, StartingTwiceKeepsOneTimer) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    w.watcher.start();
    EXPECT_EQ(w.scheduler.timers().size(), 1);
    // A second subscription would set up a second poll for this one notice.
    w.workspace.emitAppActivated(std::nullopt);
    w.scheduler.advance(0.5);
    EXPECT_EQ(w.reads(chrome()), 1);
}

TEST(DriftWatcherTiming, AnyActivationPollsOnceAfterFourTenths) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    w.scheduler.advance(0.25);
    // Whichever application the notice names, the poll looks at what is in front then.
    w.workspace.emitAppActivated(RunningApp{300, kTerminal});
    // The delay counts from the notice, at 0.25 s, and so ends at 0.65 s.
    EXPECT_EQ(w.scheduler.pendingDelays(), QList<double>{w.clock.uptime() + 0.4});
    // To 0.625 s, just before the poll is due; the next step goes to 0.6875 s, just past it.
    w.scheduler.advance(0.375);
    EXPECT_EQ(w.reads(chrome()), 0);
    w.scheduler.advance(0.0625);
    EXPECT_EQ(w.reads(chrome()), 1);
    w.scheduler.advance(0.3125); // the timer at 1.0
    EXPECT_EQ(w.reads(chrome()), 2);
}

TEST(DriftWatcherTiming, AModalHoldsTheTimerBackButNotTheDelayedPolls) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    w.watcher.start();
    w.scheduler.enterModal(); // a menu is tracked
    // Three firings come due and are held, as the timer runs in the default mode only.
    w.scheduler.advance(3);
    EXPECT_EQ(w.reads(chrome()), 0);
    w.workspace.emitAppActivated(std::nullopt);
    w.scheduler.advance(0.4);
    EXPECT_EQ(w.reads(chrome()), 1) << "the activation poll runs while the menu is open";
    w.scheduler.advance(2);
    EXPECT_EQ(w.reads(chrome()), 1);
    // 5.4 s have gone by, so five firings came due during the menu, and they end up as a single
    // poll.
    w.scheduler.exitModal();
    w.scheduler.runPending();
    EXPECT_EQ(w.reads(chrome()), 2) << "the held firings come once";
    w.scheduler.advance(1);
    EXPECT_EQ(w.reads(chrome()), 3);
}

TEST(DriftWatcherTiming, TimerAndDelayedPollsStopWithTheWatcher) {
    World w;
    w.front(chrome());
    w.showPage(chrome(), kShorts);
    auto watcher = std::make_unique<DriftWatcher>(w.settings, w.stats, w.focus, w.script,
                                                  w.geometry, w.workspace, w.scheduler, w.clock);
    watcher->start();
    w.workspace.emitAppActivated(std::nullopt);
    watcher.reset();
    // World's own watcher was not started and does not listen, so this notice must reach nobody.
    w.workspace.emitAppActivated(std::nullopt);
    w.scheduler.advance(5);
    EXPECT_TRUE(w.tabs.requests().isEmpty());
}

} // namespace
