/*
 * Runs BrowserPermissions against a fake desk, where browsers, their automation answers, the clock
 * and the work queues are all under the test's control. A test sets the code a browser will give,
 * starts a poll, an ask or an open, and then has the queued work run so that the answer reaches
 * the list. What comes out is read from the row controls, the signals, the opened pages and the
 * recorded usage events. Time passes only through the fake scheduler, so timers need an advance()
 * and the queries they queue need a further step to be answered.
 */
#include "settings/BrowserPermissions.h"
#include "BundleIDs.h"
#include "FakeDesk.h"
#include "RecordingUsageSink.h"
#include "guard/BrowserScript.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A browser that gets polled but has no row of its own in the list.
const QString kPreview = QStringLiteral("com.apple.SafariTechnologyPreview");

// Background work run in the order the test picks, to let a late answer overtake.
class PickingScheduler : public FakeScheduler {
public:
    using FakeScheduler::FakeScheduler;
    // Jobs are held here instead of in the base class's queue, so runAllBackground() would not
    // find them. A job's index is its place in the order of queueing until an earlier one is run.
    void background(WorkPriority priority, std::function<void()> job) override {
        jobs.push_back({priority, std::move(job)});
    }
    // Runs one job and then the pending work, so its answer has reached the list on return. Later
    // jobs move down by one: after run(0), the former job 1 is job 0.
    void run(size_t index) {
        auto job = std::move(jobs.at(index).job);
        // Taken out before it runs, because a job may queue more work and so change the deque
        // while its own entry is still in it.
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
        job();
        runPending();
    }
    struct Job {
        WorkPriority priority;
        std::function<void()> job;
    };
    // Public so that a test can count from the end and pick what was queued last.
    std::deque<Job> jobs;
};

// Two installed browsers with opposite answers: Chrome lets the program in and Chromium refuses. A
// test that needs something else changes the code before the query runs, since the fake is read
// when the job runs and not when it is queued.
class BrowserPermissionsTest : public ::testing::Test {
protected:
    BrowserPermissionsTest() {
        platform().workspace.setInstalled({kChrome, kChromium});
        automation().setCode(kChrome, AutomationError::none);
        automation().setCode(kChromium, AutomationError::notPermitted);
    }
    FakePlatform& platform() { return desk.platform; }
    FakeAutomationQuery& automation() { return desk.platform.automation; }
    FakeScheduler& scheduler() { return desk.platform.scheduler; }
    // The list is made by the test and not by the fixture, so that the installed browsers, the
    // codes and the scheduler can be set first. The returned pointer also lets a test destroy the
    // list early.
    std::unique_ptr<BrowserPermissions> make(Scheduler& s) {
        return std::make_unique<BrowserPermissions>(desk.core.script(), platform().workspace, s);
    }
    std::unique_ptr<BrowserPermissions> make() { return make(scheduler()); }
    // The order matters: the background jobs do the queries and hand their answers back as pending
    // work, so running the pending work first would leave the new answers undelivered.
    void answerAll() {
        scheduler().runAllBackground();
        scheduler().runPending();
    }

    FakeDesk desk;
    // Not handed to the list by any test; the events are simply read from it after an ask.
    RecordingUsageSink usage;
};

// Before any answer a row offers "allow", the control for an unknown state. The first round then
// moves both rows away from it, Chrome to allowed and Chromium to fix, which makes two
// stateChanged signals.
TEST_F(BrowserPermissionsTest, RowsStartUnknownAndTakeEachBrowsersAnswer) {
    auto list = make();
    QSignalSpy changed(list.get(), &BrowserPermissions::stateChanged);
    list->start();
    ASSERT_EQ(list->shown().size(), 2);
    EXPECT_EQ(list->shown()[0].bundleID, kChrome);
    EXPECT_EQ(list->control(kChrome), PermissionControl::allow);

    answerAll();
    EXPECT_EQ(list->control(kChrome), PermissionControl::allowed);
    EXPECT_EQ(list->control(kChromium), PermissionControl::fix);
    EXPECT_EQ(changed.count(), 2);
    // A poll must query without asking: with ask set, the system could put its permission prompt
    // before the user at every interval.
    for (const auto& call : automation().calls())
        EXPECT_FALSE(call.ask);

    // The same answers again redraw nothing; a change shows within one interval.
    scheduler().advance(BrowserPermissions::kPollInterval);
    answerAll();
    EXPECT_EQ(changed.count(), 2);
    automation().setCode(kChrome, AutomationError::notPermitted);
    scheduler().advance(BrowserPermissions::kPollInterval);
    answerAll();
    EXPECT_EQ(list->control(kChrome), PermissionControl::fix);
    EXPECT_TRUE(usage.events().isEmpty()) << "the poll sends no usage event";

    list->stop();
    automation().clearCalls();
    scheduler().advance(5 * BrowserPermissions::kPollInterval);
    EXPECT_EQ(automation().callCount(), 0);
}

// The three states without a clear answer (not asked, unknown and no state at all) share one
// control. The browser's name shows up in the "open" text alone.
TEST_F(BrowserPermissionsTest, ControlsAndTheirTexts) {
    struct Row {
        std::optional<AutomationState> state;
        PermissionControl control;
        const char* text;
    };
    const Row rows[] = {
        {.state = AutomationState::granted,
         .control = PermissionControl::allowed,
         .text = "Allowed"},
        {.state = AutomationState::denied, .control = PermissionControl::fix, .text = "Fix…"},
        {.state = AutomationState::notRunning,
         .control = PermissionControl::open,
         .text = "Open Chromium"},
        {.state = AutomationState::notAsked, .control = PermissionControl::allow, .text = "Allow…"},
        {.state = AutomationState::unknown, .control = PermissionControl::allow, .text = "Allow…"},
        {.state = std::nullopt, .control = PermissionControl::allow, .text = "Allow…"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(BrowserPermissions::controlFor(r.state), r.control);
        EXPECT_EQ(BrowserPermissions::controlText(r.control, QStringLiteral("Chromium")),
                  QString::fromUtf8(r.text));
    }
}

// Being asked and being shown are separate: the query count is 1 while the list of rows stays
// empty.
TEST_F(BrowserPermissionsTest, OnlyTheTechnologyPreviewShowsNoRowsButIsStillAsked) {
    platform().workspace.setInstalled({kPreview});
    auto list = make();
    list->start();
    answerAll();
    EXPECT_TRUE(list->shown().isEmpty());
    EXPECT_EQ(automation().callCount(kPreview), 1);
}

// A hung query is a background job that nobody runs. start() queues one for each of the two
// browsers, and while these are unanswered the later ticks must add none, or a stuck browser would
// pile up jobs. An ask comes from the user and is not held back by the waiting poll.
TEST_F(BrowserPermissionsTest, AHungPollIsNotDoubledAndAnAskStillGetsThrough) {
    auto list = make();
    list->start();
    // Moves the timers on but leaves the background queue alone, so the first two polls stay in
    // flight through all five ticks.
    for (int i = 0; i < 5; ++i)
        scheduler().advance(BrowserPermissions::kPollInterval);
    EXPECT_EQ(scheduler().backgroundCount(), 2) << "one poll per browser in flight";

    list->ask(kChromium);
    EXPECT_EQ(scheduler().backgroundCount(), 3);
    // Index 2 is the ask, behind the two polls, and it carries the higher priority because the
    // user is waiting for it.
    EXPECT_EQ(scheduler().backgroundPriority(2), WorkPriority::UserInitiated);
    answerAll();
    EXPECT_EQ(list->control(kChromium), PermissionControl::fix);
    // Answered: the next tick polls again.
    scheduler().advance(BrowserPermissions::kPollInterval);
    EXPECT_EQ(scheduler().backgroundCount(), 2);
}

// What counts is when a query was started and not when its answer arrives. Here the ask is queued
// after the poll and answered before it, so the poll's late refusal has to be dropped.
TEST_F(BrowserPermissionsTest, APollOlderThanAnAskNeverOverwritesItsAnswer) {
    PickingScheduler picking(platform().clock);
    auto list = make(picking);
    automation().setCode(kChrome, AutomationError::notPermitted);
    list->refresh();    // jobs 0 and 1: polls
    list->ask(kChrome); // job 2
    automation().setCode(kChrome, AutomationError::none);
    picking.run(2);
    EXPECT_EQ(list->control(kChrome), PermissionControl::allowed);
    // The old poll read the browser before the user let it in, and answers last.
    automation().setCode(kChrome, AutomationError::notPermitted);
    // Chrome's poll, job 0, now reads notPermitted. Were it taken, the row would go back from
    // allowed to fix just after the user had let the program in.
    picking.run(0);
    EXPECT_EQ(list->control(kChrome), PermissionControl::allowed);
    // A poll started after the ask counts again.
    picking.run(0);
    list->refresh();
    // refresh() queues Chrome's poll and then Chromium's, so the second job from the end is
    // Chrome's. The run(0) before it used up Chromium's old poll.
    picking.run(picking.jobs.size() - 2);
    EXPECT_EQ(list->control(kChrome), PermissionControl::fix);
}

// The same rule between two asks: job 1 answers first with a grant, job 0 answers last with a
// refusal, and the row keeps the newer grant. Dropping an answer for the row does not drop its
// usage event, hence two events.
TEST_F(BrowserPermissionsTest, AnOlderAskAnsweringLastDoesNotOverwriteANewerOne) {
    PickingScheduler picking(platform().clock);
    auto list = make(picking);
    automation().setCode(kChrome, AutomationError::notPermitted);
    list->ask(kChrome);
    list->ask(kChrome);
    automation().setCode(kChrome, AutomationError::none);
    picking.run(1);
    automation().setCode(kChrome, AutomationError::notPermitted);
    picking.run(0);
    EXPECT_EQ(list->control(kChrome), PermissionControl::allowed);
    // Both asks' events were handed over.
    EXPECT_EQ(usage.events().size(), 2);
}

// Only a yes or a no counts as an answer and makes an event. The help page goes by another rule:
// it opens for a refusal and also when the query comes back as wouldAsk, but not for a browser
// that isn't running. Cases without an event leave out granted, which is then false and never
// read.
TEST_F(BrowserPermissionsTest, AnAskHandsOverItsEventOnlyForAnAnswer) {
    struct Case {
        AutomationError code;
        bool event;
        bool granted;
        bool helpPage;
    };
    const Case cases[] = {
        {.code = AutomationError::none, .event = true, .granted = true, .helpPage = false},
        {.code = AutomationError::notPermitted, .event = true, .granted = false, .helpPage = true},
        {.code = AutomationError::notRunning, .event = false, .helpPage = false},
        {.code = AutomationError::wouldAsk, .event = false, .helpPage = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        usage.clear();
        // The desk and the sink are shared by all the cases, so what the previous one opened and
        // recorded has to go before counting.
        platform().workspace.clearOpened();
        automation().setCode(kChrome, c.code);
        auto list = make();
        list->ask(kChrome);
        answerAll();
        EXPECT_EQ(list->state(kChrome), BrowserScript::stateForCode(c.code));
        EXPECT_EQ(automation().lastAsk(kChrome), true);
        ASSERT_EQ(usage.events().size(), c.event ? 1 : 0);
        if (c.event) {
            const auto& e = usage.events().first();
            EXPECT_EQ(e.name, QStringLiteral("browser_access"));
            EXPECT_TRUE(e.once);
            // The key holds the bundle ID, which keeps the once-only events of different browsers
            // apart, while the browser property below carries the readable name.
            EXPECT_EQ(e.onceKey, QStringLiteral("browser_") + kChrome);
            EXPECT_EQ(std::get<QString>(e.properties.value(QStringLiteral("browser"))),
                      QStringLiteral("Google Chrome"));
            EXPECT_EQ(std::get<bool>(e.properties.value(QStringLiteral("granted"))), c.granted);
        }
        EXPECT_EQ(platform().workspace.opened().size(), c.helpPage ? 1 : 0);
    }
}

// Destroys the list with polls, an ask and a launch still under way. The ask's event must come
// through all the same. The launch must not go on to ask Chromium: its code is a refusal, which
// would have brought a second event.
TEST_F(BrowserPermissionsTest, AnswersAfterTheListIsGoneTouchNothingButTheEventIsSent) {
    auto list = make();
    list->start();
    list->ask(kChrome);
    list->open(kChromium);
    list.reset();
    answerAll();
    scheduler().advance(20);
    answerAll();
    ASSERT_EQ(usage.events().size(), 1);
    EXPECT_EQ(usage.events().first().name, QStringLiteral("browser_access"));
}

// Opening goes through three steps: launch, look without asking until the browser runs, then wait
// kAskAfterLaunch before the real ask. The code wouldAsk stands for a browser that is up but has
// not been decided on.
TEST_F(BrowserPermissionsTest, OpeningStartsTheBrowserAndAsksOnceItRuns) {
    automation().setCode(kChromium, AutomationError::notRunning);
    auto list = make();
    list->open(kChromium);
    EXPECT_EQ(platform().workspace.launched(), QStringList{kChromium});

    // Not up yet: looked at again, and not asked.
    answerAll();
    scheduler().advance(BrowserPermissions::kLaunchCheckInterval);
    answerAll();
    EXPECT_EQ(automation().lastAsk(kChromium), false);
    automation().setCode(kChromium, AutomationError::wouldAsk);
    scheduler().advance(BrowserPermissions::kLaunchCheckInterval);
    answerAll();
    // This look found the browser running, yet it is still a query without a prompt; the ask comes
    // after the further wait.
    EXPECT_EQ(automation().lastAsk(kChromium), false);
    scheduler().advance(BrowserPermissions::kAskAfterLaunch);
    answerAll();
    EXPECT_EQ(automation().lastAsk(kChromium), true);
    EXPECT_EQ(list->state(kChromium), AutomationState::notAsked);
}

// Forty check intervals outlast the wait for the launch. The list then asks anyway instead of
// checking for ever, and since notRunning is no answer, the row falls back to "open" and no event
// is made.
TEST_F(BrowserPermissionsTest, ABrowserThatNeverComesUpIsAskedAfterTheWaitAndShowsOpenAgain) {
    automation().setCode(kChromium, AutomationError::notRunning);
    auto list = make();
    list->open(kChromium);
    for (int i = 0; i < 40; ++i) {
        answerAll();
        scheduler().advance(BrowserPermissions::kLaunchCheckInterval);
    }
    answerAll();
    EXPECT_EQ(automation().lastAsk(kChromium), true);
    EXPECT_EQ(list->control(kChromium), PermissionControl::open);
    EXPECT_TRUE(usage.events().isEmpty());
}

// "Open" starts the browser behind the window the user pressed it in: when the browser comes
// to the front from us, the list asks its window to take the front back, once.
TEST_F(BrowserPermissionsTest, ABrowserOpenedFromOurWindowIsSentBehindIt) {
    struct Case {
        const char* name;
        bool oursInFront;           // when "Open" was pressed
        std::optional<QString> via; // a program in front before the browser
        double after;               // seconds from the launch to the browser's front
        bool takesBack;
    };
    const QString kEditor = QStringLiteral("org.example.Editor");
    const Case cases[] = {
        {.name = "from our window", .oursInFront = true, .via = {}, .after = 1, .takesBack = true},
        {.name = "we were not in front",
         .oursInFront = false,
         .via = {},
         .after = 1,
         .takesBack = false},
        {.name = "the user went elsewhere first",
         .oursInFront = true,
         .via = kEditor,
         .after = 1,
         .takesBack = false},
        {.name = "too late to be the launch",
         .oursInFront = true,
         .via = {},
         .after = BrowserPermissions::kLaunchWaitLimit + 1,
         .takesBack = false},
    };
    automation().setCode(kChromium, AutomationError::notRunning);
    // Our own process is known by its pid. The numbers 77, 78 and 79 merely stand for other
    // processes.
    const qint64 us = platform().workspace.ownPid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = make();
        QSignalSpy back(list.get(), &BrowserPermissions::launchedInFront);
        // Has to come before open(), which is when it matters whether our window was in front.
        platform().workspace.setFrontmost(c.oursInFront ? us : 77, std::nullopt);
        list->open(kChromium);
        // Our own windows coming and going in front do not count.
        platform().workspace.activate(RunningApp{us, {}});
        if (c.via)
            platform().workspace.activate(RunningApp{78, c.via});
        // The seconds count from open(). In the last case they pass kLaunchWaitLimit by one, so
        // the browser's coming forward no longer belongs to the launch.
        scheduler().advance(c.after);
        platform().workspace.activate(RunningApp{79, kChromium});
        platform().workspace.activate(RunningApp{us, {}});
        // The browser comes forward a second time. Without an input watch the list can't tell why,
        // so one launch gives at most one signal.
        platform().workspace.activate(RunningApp{79, kChromium});
        ASSERT_EQ(back.size(), c.takesBack ? 1 : 0);
        if (c.takesBack) {
            EXPECT_EQ(back[0][0].toString(), kChromium);
        }
        // Lets the launch checks and the ask left by this case run out, because the next case uses
        // the same desk.
        answerAll();
        scheduler().advance(30);
        answerAll();
    }
}

// A browser brings its window forward again once it is ready: with the user's input time the
// list tells that from the user going into the browser, and sends only the former back.
TEST_F(BrowserPermissionsTest, ABrowserComingForwardAgainByItselfIsSentBackAgain) {
    automation().setCode(kChromium, AutomationError::notRunning);
    const qint64 us = platform().workspace.ownPid();
    for (const bool userClicked : {false, true}) {
        SCOPED_TRACE(userClicked ? "the user went into the browser" : "by itself");
        auto list = make();
        list->setInputWatch(&platform().clock, &platform().idle);
        QSignalSpy back(list.get(), &BrowserPermissions::launchedInFront);
        platform().workspace.setFrontmost(us, std::nullopt);
        platform().idle.setSeconds(0);
        list->open(kChromium);
        scheduler().advance(1);
        platform().workspace.activate(RunningApp{79, kChromium});
        ASSERT_EQ(back.size(), 1);
        platform().workspace.activate(RunningApp{us, {}});
        scheduler().advance(1.5);
        // The idle time is the seconds since the last input, and 2.5 s have passed since "Open"
        // was pressed. Idle for 2.5 puts the last input at the press itself, so the browser moved
        // on its own and is sent back. Idle for 0.2 puts it at 2.3 s, after the browser first came
        // up, so the user went there and is left alone.
        platform().idle.setSeconds(userClicked ? 0.2 : 2.5);
        platform().workspace.activate(RunningApp{79, kChromium});
        EXPECT_EQ(back.size(), userClicked ? 1 : 2);
        answerAll();
        scheduler().advance(30);
        answerAll();
    }
}

// Brave is not among the installed browsers, so open() must neither launch it nor leave a timer
// that queries it later. The long advance would bring such a timer out.
TEST_F(BrowserPermissionsTest, OpeningABrowserThatIsNotThereDoesNothing) {
    auto list = make();
    list->open(kBrave);
    answerAll();
    scheduler().advance(20);
    answerAll();
    EXPECT_TRUE(platform().workspace.launched().isEmpty());
    EXPECT_EQ(automation().callCount(), 0);

    // Installed but it would not start: asked 1.5 s later all the same.
    platform().workspace.setLaunchSucceeds(false);
    automation().setCode(kChromium, AutomationError::notRunning);
    list->open(kChromium);
    scheduler().advance(BrowserPermissions::kAskAfterLaunch);
    answerAll();
    EXPECT_EQ(automation().lastAsk(kChromium), true);
    EXPECT_EQ(list->control(kChromium), PermissionControl::open);
}

} // namespace
