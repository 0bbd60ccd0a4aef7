/*
 * Runs the app delegate through a launch, permission alerts, drift toasts, undo, status refreshes,
 * a held update and a quit. The platform is faked, while settings, statistics, session and guard
 * objects are real. Time moves when a test advances the fake scheduler, so a delay is checked just
 * before and just after it is due. A test puts its own callbacks on the delegate, calls
 * applicationDidFinishLaunching, then sets the fakes and reads what they recorded. The second
 * fixture repeats the set-up with a cat, to follow a drift from the watcher through the chase to
 * the closed page.
 */
#include "app/AppDelegate.h"
#include "guard/AppUpdater.h"
#include "guard/BrowserScript.h"
#include "guard/ContextWatch.h"
#include "guard/DriftWatcher.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include "FakeAppWindows.h"
#include "FakeAutomationQuery.h"
#include "FakeBrowserTabs.h"
#include "FakeCameras.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeUpdaterFramework.h"
#include "FakeWindowList.h"
#include "FakeWorkspace.h"
#include "RecordingUsageSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
const QString kChrome = QStringLiteral("com.google.Chrome");

// The delegate over fakes, with the real model, session and guard objects.
struct DelegateFixture : ::testing::Test {
    // Members are destroyed from the bottom up, so the order here is a rule: the clock stands
    // before the scheduler built on it, and the fakes and models stand before the objects that
    // borrow them.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePreferences prefs;
    FakeWorkspace workspace;
    FakeAppWindows appWindows;
    FakeBrowserTabs tabs;
    FakeAutomationQuery automation;
    FakeWindowList windows;
    FakeScreens screens;
    FakeNotifications notifications;
    FakeCameras cameras;
    FakeUpdaterFramework framework;
    RecordingUsageSink usage;
    std::unique_ptr<DeskSettings> settings;
    std::unique_ptr<DeskStats> stats;
    std::unique_ptr<FocusSession> focus;
    std::unique_ptr<BrowserScript> script;
    std::unique_ptr<ScreenGeometry> geometry;
    std::unique_ptr<ContextWatch> camera;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<AppDelegate> delegate;
    QList<AutomationAlertText> alerts;
    // What the replaced alert returns: 1 leaves the browser as it is, 0 stands for the button that
    // opens a page.
    int alertAnswer = 1; // "Later"

    void SetUp() override {
        // Built in order of need: the session takes the statistics and the settings by reference,
        // so both must exist before it.
        settings = std::make_unique<DeskSettings>(prefs);
        stats = std::make_unique<DeskStats>(prefs, clock);
        focus = std::make_unique<FocusSession>(clock, scheduler, workspace, notifications, *stats,
                                               *settings);
        script = std::make_unique<BrowserScript>(tabs, automation, workspace, clock);
        geometry = std::make_unique<ScreenGeometry>(screens, windows);
        camera = std::make_unique<ContextWatch>(cameras, scheduler, clock, [] { return true; });
        // Differs from 42, the process id the tests give the browser in front, so the browser is
        // not taken for the program itself.
        workspace.setOwnPid(100);
        makeDelegate();
    }

    // Builds a delegate over the fixture's present objects. A test that calls this again should
    // reset the old delegate first: the assignment destroys the old one only after the new one has
    // been built, so for a moment both would work on the same fakes.
    void makeDelegate() {
        AppDelegate::Services services{*settings,
                                       *stats,
                                       *focus,
                                       *script,
                                       *geometry,
                                       *camera,
                                       workspace,
                                       scheduler,
                                       clock,
                                       appWindows,
                                       [this]() -> AppUpdater& {
                                           // Made at the first request and handed out again at
                                           // later ones, so the delegate and a test that uses the
                                           // updater pointer speak to the same object. Until
                                           // something asks, the pointer is null.
                                           if (!updater)
                                               updater = std::make_unique<AppUpdater>(
                                                   framework, scheduler, appWindows,
                                                   [this] { return focus->isActive(); });
                                           return *updater;
                                       },
                                       {}};
        // The last service, the cat maker, is empty here, so this delegate runs without a cat.
        delegate = std::make_unique<AppDelegate>(services);
        // Stands in for the modal box, which would block the test until someone clicked. The text
        // is kept for the test to read, and alertAnswer is read at the time of the alert, so a
        // test may change it after this call.
        delegate->runAlert = [this](const AutomationAlertText& text) {
            alerts.push_back(text);
            return alertAnswer;
        };
    }

    // The delegate goes while all it borrows is still alive. Some tests call this themselves in
    // the middle of a loop; the second reset at the end then finds either a new delegate or an
    // empty pointer, and both are fine.
    void TearDown() override { delegate.reset(); }

    // A drift of Focus scope on a YouTube page in Chrome. The rule's name and id come from the
    // caller and need not belong to a rule in the settings. Tests copy or alter the result to
    // change one property at a time.
    Drift focusDrift(const QString& ruleName, const QUuid& id) {
        Drift d{*Browser::find(kChrome),
                42,
                TabInfo{QUrl("https://www.youtube.com/"), 1, 1},
                ruleName,
                id,
                RuleScope::Focus,
                std::nullopt,
                std::nullopt};
        return d;
    }
};
} // namespace

// The usage event must come during the launch call itself, while the first read of the browser's
// tabs has to wait.
TEST_F(DelegateFixture, LaunchTracksFirstAndPollsOnlyASecondLater) {
    workspace.setFrontmost(42, kChrome);
    automation.setCode(kChrome, AutomationError::none);
    delegate->applicationDidFinishLaunching();
    ASSERT_FALSE(usage.names().isEmpty());
    EXPECT_EQ(usage.names().first(), "app_installed");
    EXPECT_TRUE(tabs.requests().isEmpty());
    // 0.9 s is still short of the one-second delay; the further 0.2 s makes 1.1 s and passes it.
    scheduler.advance(0.9);
    EXPECT_TRUE(tabs.requests().isEmpty());
    scheduler.advance(0.2);
    EXPECT_FALSE(tabs.requests().isEmpty());
}

TEST_F(DelegateFixture, FirstRunOpensTheWelcomeTwoSecondsLaterAndLaterRunsDoNot) {
    for (bool onboarded : {false, true}) {
        SCOPED_TRACE(onboarded);
        // The delegate from SetUp or from the round before goes first, and the flag is written
        // before the new one is made, so each round launches with its own value.
        TearDown();
        settings->setDidOnboard(onboarded);
        makeDelegate();
        int shown = 0;
        delegate->showWelcome = [&] { ++shown; };
        delegate->applicationDidFinishLaunching();
        // Checked at 1.9 s and again at 2.1 s, on either side of the two-second delay.
        scheduler.advance(1.9);
        EXPECT_EQ(shown, 0);
        scheduler.advance(0.2);
        EXPECT_EQ(shown, onboarded ? 0 : 1);
    }
}

// The browser in front refuses to be read for ten seconds of polling, yet one alert is all that
// may come of it. The loop goes through both answers.
TEST_F(DelegateFixture, DeniedBrowserRaisesTheAlertOnceAndItsButtonsDoWhatTheySay) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        TearDown();
        // Each round gets a script with no past, so a refusal met in the first round cannot
        // silence the second. The delegate holds the script by reference and therefore had to be
        // torn down before this line.
        script = std::make_unique<BrowserScript>(tabs, automation, workspace, clock);
        makeDelegate();
        alerts.clear();
        workspace.clearOpened();
        alertAnswer = answer;
        workspace.setFrontmost(42, "com.microsoft.edgemac");
        automation.setCode("com.microsoft.edgemac", AutomationError::notPermitted);
        // The fake keeps counting across both rounds, so the test compares with the count before
        // the launch rather than with a fixed number.
        const int activationsBefore = appWindows.activations();
        delegate->applicationDidFinishLaunching();
        scheduler.advance(10.0);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, "Your cat can't see Microsoft Edge");
        EXPECT_EQ(appWindows.activations(), activationsBefore + 1);
        // Answer 0 opens one page, answer 1 opens none.
        EXPECT_EQ(workspace.opened().size(), answer == 0 ? 1 : 0);
    }
}

// The alert as it shows: the program's name on its title bar and nothing of the Mac.
TEST_F(DelegateFixture, TheAlertThatShowsIsBriskosOwnAndLaterClosesIt) {
    // A delegate whose runAlert is left alone, so the real message box appears. With neither
    // updater nor cat maker it can show the alert, and it is never launched.
    AppDelegate fresh(AppDelegate::Services{*settings,
                                            *stats,
                                            *focus,
                                            *script,
                                            *geometry,
                                            *camera,
                                            workspace,
                                            scheduler,
                                            clock,
                                            appWindows,
                                            {},
                                            {}});
    QString title;
    QStringList texts;
    // Queued before the alert is asked for, because that call does not return while the box is
    // open. The timer fires inside the box's own event loop, reads the texts and clicks.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        texts << box->text() << box->informativeText();
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        // The click ends the box and lets the blocked call return. The title and texts were copied
        // out beforehand, so the checks below do not touch the box.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Later")
                b->click();
    });
    fresh.showAutomationAlert(*Browser::find("com.microsoft.edgemac"));
    EXPECT_EQ(title, "Brisko");
    // Four texts: the message, the explanation under it and the labels of two buttons.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Your cat can't see Microsoft Edge");
    EXPECT_TRUE(texts[1].contains("extension")) << texts[1].toStdString();
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains("Mac") || t.contains("System Settings")) << t.toStdString();
    EXPECT_TRUE(workspace.opened().isEmpty());
}

// A quit 150 seconds into a 25-minute session must stop it, credit those 150 seconds and report it
// as not completed.
TEST_F(DelegateFixture, QuittingDuringASessionEndsItAsNotCompletedAndCreditsTheTime) {
    delegate->applicationDidFinishLaunching();
    focus->start(25);
    scheduler.advance(150);
    // Drops the events of the launch and the session's start, so the list below holds just what
    // the quit reported.
    usage.clear();
    delegate->applicationWillTerminate();
    EXPECT_FALSE(focus->isActive());
    EXPECT_NEAR(stats->focusSecondsToday(), 150, 1.0);
    ASSERT_EQ(usage.names(), QStringList{"focus_ended"});
    EXPECT_EQ(std::get<bool>(usage.events()[0].properties["completed"]), false);
}

// The same drift is named in two ways: by its site when whole sites are closed, by the rule's own
// name otherwise.
TEST_F(DelegateFixture, ToastNamesTheSiteByTheWholeSiteSetting) {
    const SiteRule rule =
        SiteRule::make("YouTube home & Trending", "youtube.com/$", true, RuleScope::Focus);
    settings->setRules({rule});
    // The cat's name in the expected texts goes with this breed, so changing the breed here means
    // changing the texts too.
    settings->setBreed("kazu");
    delegate->applicationDidFinishLaunching();
    focus->start(25);
    struct Row {
        bool wholeSites;
        QString text;
    } rows[] = {
        {true, "Mirzo closed YouTube. Back to focus!"},
        {false, "Mirzo closed YouTube home & Trending. Back to focus!"},
    };
    for (const auto& row : rows) {
        // Switched in the middle of one session: the setting has to be read when the toast is
        // made, not when the session starts.
        settings->setFocusWholeSites(row.wholeSites);
        auto toast = delegate->toastFor(focusDrift(rule.name, rule.id));
        ASSERT_TRUE(toast.has_value());
        EXPECT_EQ(toast->text, row.text);
        EXPECT_EQ(toast->button, "Oops, I need it");
    }
}

// Each refusal differs from an accepted drift in one respect: no session, a rule of Always scope,
// or no rule id, which is how practice shows. The last line accepts the unchanged drift, which
// proves that the refusals come from those differences.
TEST_F(DelegateFixture, NoToastForAlwaysRulesPracticeOrOutsideASession) {
    delegate->applicationDidFinishLaunching();
    const QUuid id = QUuid::createUuid();
    Drift d = focusDrift("Reddit front page", id);
    EXPECT_FALSE(delegate->toastFor(d)) << "no session";
    // A session started without a number of minutes counts as a session too.
    focus->start(std::nullopt);
    Drift always = d;
    always.scope = RuleScope::Always;
    EXPECT_FALSE(delegate->toastFor(always));
    Drift practice = d;
    practice.ruleID.reset();
    EXPECT_FALSE(delegate->toastFor(practice));
    EXPECT_TRUE(delegate->toastFor(d));
}

TEST_F(DelegateFixture, ToastSitsSeventyPointsBelowTheWindowTop) {
    delegate->applicationDidFinishLaunching();
    focus->start(25);
    Drift d = focusDrift("X timeline", QUuid::createUuid());
    // The y axis points up, so the window's top is at 200 + 600 = 800 and the toast sits at 800 -
    // 70 = 730. Across, it is centred: 100 + 800 / 2 = 500.
    d.window = Rect{100, 200, 800, 600};
    auto toast = delegate->toastFor(d);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->anchor, (Point{500, 730}));
}

// Undo has three effects that belong together. The rule is allowed for the session, or the
// reopened page would count as a drift again; the page opens in the browser it was closed in; and
// the tabs are read without waiting for the next turn.
TEST_F(DelegateFixture, UndoLetsTheRuleThroughReopensInTheSameBrowserAndPolls) {
    delegate->applicationDidFinishLaunching();
    focus->start(25);
    workspace.install(kChrome);
    const QUuid id = QUuid::createUuid();
    auto toast = delegate->toastFor(focusDrift("YouTube home", id));
    ASSERT_TRUE(toast);
    workspace.setFrontmost(42, kChrome);
    automation.setCode(kChrome, AutomationError::none);
    // Forgets the reads made so far, so a request found after the undo must come from it.
    tabs.clearRequests();
    toast->undo();
    EXPECT_TRUE(focus->allowedRules().contains(id));
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened()[0].url, QUrl("https://www.youtube.com/"));
    EXPECT_EQ(workspace.opened()[0].bundleID, kChrome);
    EXPECT_FALSE(tabs.requests().isEmpty()) << "polled at once";
}

// The address comes from a browser tab and may have any scheme. For these four the rule is still
// let through, but nothing is handed to the system to open.
TEST_F(DelegateFixture, UndoReopensOnlyWebAddresses) {
    delegate->applicationDidFinishLaunching();
    focus->start(25);
    workspace.install(kChrome);
    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "chrome://settings", "ftp://a.example/"}) {
        Drift drift = focusDrift("YouTube home", QUuid::createUuid());
        drift.tab.url = QUrl(QString::fromLatin1(address));
        auto toast = delegate->toastFor(drift);
        ASSERT_TRUE(toast) << address;
        toast->undo();
        EXPECT_TRUE(focus->allowedRules().contains(*drift.ruleID)) << address;
    }
    EXPECT_TRUE(workspace.opened().isEmpty());
}

// The log keeps the order of events, so one comparison shows both that the item was made once and
// at what point of the launch.
TEST_F(DelegateFixture, StatusItemIsMadeOnceAtLaunchAndEveryChangeRefreshesIt) {
    QStringList log;
    delegate->createStatusItem = [&] {
        // Made after the guard loop's callbacks and before the window hooks are connected.
        log << (delegate->watcher() && delegate->watcher()->onPermissionProblem ? "created"
                                                                                : "too early");
        // The guard is switched off for a moment to tell the two states apart: hooks not yet
        // connected still answer guarding, connected ones would answer off. It is switched on
        // again before the launch goes on.
        settings->setGuardOn(false);
        log << (delegate->windowHooks().guardStatus() == GuardStatus::guarding ? "hooks later"
                                                                               : "hooks first");
        settings->setGuardOn(true);
    };
    delegate->refreshStatusItem = [&] { log << "refresh"; };
    delegate->applicationDidFinishLaunching();
    // The exact list also shows that the launch itself asks for no refresh.
    ASSERT_EQ(log, QStringList({"created", "hooks later"}));
    struct Row {
        const char* change;
        std::function<void()> act;
    };
    WindowHooks& hooks = delegate->windowHooks();
    // The order matters: extending and stopping act on the session that the focus start row began.
    const Row rows[] = {
        {.change = "camera", .act = [&] { delegate->handleCallState(true); }},
        {.change = "focus start", .act = [&] { focus->start(25); }},
        {.change = "focus extended", .act = [&] { focus->extend(5); }},
        {.change = "focus stop", .act = [&] { focus->stop(false); }},
        {.change = "tour closed", .act = [&] { hooks.onboardingClosed(); }},
        {.change = "guard changed", .act = [&] { hooks.guardChanged(); }},
    };
    for (const Row& row : rows) {
        log.clear();
        row.act();
        // One refresh for each change: none would leave the item stale, and two would mean the
        // change is reported twice.
        EXPECT_EQ(log, QStringList({"refresh"})) << row.change;
    }
}

TEST_F(DelegateFixture, HooksDoNothingBeforeLaunchAndReachTheWatcherAfter) {
    WindowHooks& hooks = delegate->windowHooks();
    // Before the launch the hooks reach nothing: not even a switched-off guard shows.
    settings->setGuardOn(false);
    // The guard is off in the settings, yet the answer is guarding, which is the default of hooks
    // that are not connected.
    EXPECT_EQ(hooks.guardStatus(), GuardStatus::guarding);
    int welcomes = 0;
    delegate->showWelcome = [&] { ++welcomes; };
    hooks.showWelcome();
    EXPECT_EQ(welcomes, 0);
    settings->setGuardOn(true);
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(hooks.guardStatus(), GuardStatus::guarding);
    settings->setGuardOn(false);
    EXPECT_EQ(hooks.guardStatus(), GuardStatus::off);
    hooks.showWelcome();
    // One, not two: the call made before the launch was dropped, not kept for later. The clock has
    // not moved since the launch, so a first-run welcome cannot have added to the count.
    EXPECT_EQ(welcomes, 1);
    // No cat in this build of the fixture: the cat's hooks are safe to call.
    hooks.callCat();
    hooks.practiceOn(Rect{0, 0, 100, 100});
    hooks.tryPractice();
    scheduler.advance(1.0);
}

// The plain hooks accept every call without a delegate behind them, so a window can be used with
// them alone.
TEST(WindowHooksDefault, DoesNothingAndReadsTheGuardAsGuarding) {
    WindowHooks hooks;
    hooks.showWelcome();
    hooks.tryPractice();
    hooks.callCat();
    hooks.practiceOn(Rect{0, 0, 10, 10});
    hooks.onboardingClosed();
    hooks.guardChanged();
    EXPECT_EQ(hooks.guardStatus(), GuardStatus::guarding);
}

TEST_F(DelegateFixture, EndOfSessionAsksTheUpdaterToInstall) {
    delegate->applicationDidFinishLaunching();
    int installs = 0;
    focus->start(25);
    // The updater pointer was filled through the maker in the services, since this test never asks
    // for it. The install is handed over during the session and has to wait, even when pending
    // work is run.
    updater->holdInstall([&] { ++installs; });
    scheduler.runPending();
    EXPECT_EQ(installs, 0);
    focus->stop(false);
    scheduler.runPending();
    EXPECT_EQ(installs, 1);
}

#include "FakeCatRenderer.h"
#include "FakeCatStage.h"
#include "FakeIdleTime.h"
#include "cat/CatController.h"
#include "platform/RandomSource.h"

namespace {
// The cat's whims are not under test here.
class MiddleRandom : public RandomSource {
public:
    // The same middle value each time, so the cat's choices are alike in every run.
    double unit() override { return 0.5; }
};

// The delegate with a cat on fakes: the launch's connections between watcher, cat,
// camera watch and focus session.
struct DelegateWithCat : DelegateFixture {
    // These members are destroyed before those of the base fixture, where the delegate is kept.
    // The cat refers to them, so TearDown must have dropped the delegate, and the cat with it, by
    // then.
    MiddleRandom random;
    FakeIdleTime idle;
    FakeCatStage* stage = nullptr; // the cat's, once it is made

    void SetUp() override {
        screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875});
        // The screen is added first, so it is there for everything the base set-up builds. That
        // set-up calls its own makeDelegate, which is not virtual, and leaves a delegate without a
        // cat; each test here therefore calls makeDelegate again.
        DelegateFixture::SetUp();
    }

    // The delegate again, this time with a cat maker.
    void makeDelegate() {
        AppDelegate::Services services{
            *settings,
            *stats,
            *focus,
            *script,
            *geometry,
            *camera,
            workspace,
            scheduler,
            clock,
            appWindows,
            [this]() -> AppUpdater& {
                if (!updater)
                    updater = std::make_unique<AppUpdater>(framework, scheduler, appWindows,
                                                           [this] { return focus->isActive(); });
                return *updater;
            },
            [this] {
                auto catStage = std::make_unique<FakeCatStage>();
                // Taken before the stage is moved into the cat, which owns it from then on. The
                // pointer is good as long as that cat lives.
                stage = catStage.get();
                return std::make_unique<CatController>(
                    CatController::Services{*settings, *stats, clock, scheduler, random, *geometry,
                                            screens, workspace, idle,
                                            [this] { return focus->isActive(); }},
                    std::move(catStage), std::make_unique<FakeCatRenderer>());
            }};
        delegate = std::make_unique<AppDelegate>(services);
        delegate->runAlert = [](const AutomationAlertText&) { return 1; };
    }

    // A browser in front, leave to read it and a page to be read: the poll needs all three before
    // it can report a drift.
    void showShortsInChrome() {
        workspace.setFrontmost(42, kChrome);
        automation.setCode(kChrome, AutomationError::none);
        tabs.answerReads(kChrome, FakeBrowserTabs::tab("https://www.youtube.com/shorts/abc", 1, 2));
    }
};
} // namespace

// No rule is set and no session runs, so the rule that matches here is one that fresh settings
// already hold.
TEST_F(DelegateWithCat, AReportedDriftSendsTheCatAfterThePage) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->cat(), nullptr);
    showShortsInChrome();
    scheduler.advance(1.1);
    ASSERT_TRUE(delegate->watcher()->current());
    EXPECT_EQ(delegate->cat()->activity(), CatController::Activity::chasing);
    EXPECT_EQ(delegate->watcher()->current()->ruleName, "YouTube Shorts");
    // The cat's swat asks the loop to close that very page.
    tabs.answerCloses(kChrome, TabReply::done());
    // The chase has no fixed length, so time moves in steps of 0.1 s until a page is counted as
    // closed, for at most 100 steps or 10 s.
    for (int i = 0; i < 100 && stats->closedToday() == 0; ++i)
        scheduler.advance(0.1);
    EXPECT_EQ(stats->closedToday(), 1);
}

TEST_F(DelegateWithCat, TheCatsRightButtonMenuIsTheStatusItems) {
    makeDelegate();
    int made = 0;
    delegate->statusMenu = [&] {
        ++made;
        auto* menu = new QMenu;
        menu->addAction(QStringLiteral("Nori is guarding"));
        return menu;
    };
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(stage);
    stage->rightClick();
    ASSERT_EQ(stage->menus.size(), 1u);
    // One click builds one menu; nothing is built at the launch.
    EXPECT_EQ(made, 1);
    ASSERT_EQ(stage->menus[0]->actions().size(), 1);
    EXPECT_EQ(stage->menus[0]->actions()[0]->text(), "Nori is guarding");
    // Without a status item (no tray code at all) the cat still gets a menu to show.
    delegate->statusMenu = nullptr;
    stage->rightClick();
    EXPECT_EQ(stage->menus.size(), 2u);
}

// A drift may break into a celebration, but a cheer may not break off a chase.
TEST_F(DelegateWithCat, NoCheerWhileTheCatChases) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    delegate->cheer();
    EXPECT_EQ(delegate->cat()->activity(), CatController::Activity::celebrating);
    showShortsInChrome();
    scheduler.advance(1.1);
    ASSERT_EQ(delegate->cat()->activity(), CatController::Activity::chasing);
    delegate->cheer();
    EXPECT_EQ(delegate->cat()->activity(), CatController::Activity::chasing);
}

TEST_F(DelegateWithCat, ACallMakesTheCatQuietAndDecideAnewOnlyWhenItChanges) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    CatController* cat = delegate->cat();
    // A time far ahead serves as a marker: 0 afterwards means the cat was told to decide at once,
    // and an unchanged 1e9 means it was left alone.
    cat->setNextDecision(1e9);
    delegate->handleCallState(true);
    EXPECT_TRUE(cat->quiet());
    EXPECT_EQ(cat->nextDecision(), 0);
    cat->setNextDecision(1e9);
    // The same state reported again is no change, so the cat's plan must survive it.
    delegate->handleCallState(true);
    EXPECT_EQ(cat->nextDecision(), 1e9);
}
