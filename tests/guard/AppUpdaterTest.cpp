/*
 * Tests when the updater runs an install action that the framework hands over: at once if that is
 * safe, otherwise on a later retry or request. The fixture wires an updater to fakes, and each
 * test sets the session flag or the titled window, offers an action that counts its runs, and
 * moves the fake clock. Since nothing scheduled runs until the clock is advanced or pending work
 * is run, a test can look at the state in between.
 */
#include "guard/AppUpdater.h"

#include "FakeAppWindows.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FakeUpdaterFramework.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AppUpdaterTest : public ::testing::Test {
protected:
    // Tests call this themselves, so they can seed the framework before the updater is
    // constructed. The session lambda reads the flag at each call, so later changes to
    // sessionRunning are seen.
    AppUpdater& make() {
        updater = std::make_unique<AppUpdater>(framework, scheduler, windows,
                                               [this] { return sessionRunning; });
        return *updater;
    }
    double elapsed() const { return clock.uptime() - t0; }
    // Takes a time since the start of the test, not a step: after runTo(200), runTo(499) advances
    // by 299 seconds. The target must not lie before the time already reached.
    void runTo(double t) { scheduler.advance(t - elapsed()); }
    // Hands over an action that counts its runs in `counter`.
    bool offer(int& counter) {
        // The action keeps a reference to the counter, so the counter must still exist whenever
        // the action runs.
        return framework.offerInstall([&counter] { ++counter; });
    }
    // The scheduler also lists timers that are alive but stopped, so the size of its list would
    // not do here.
    int activeTimers() const {
        int n = 0;
        for (const auto& t : scheduler.timers())
            n += t.active ? 1 : 0;
        return n;
    }

    // Order matters: t0 and the scheduler are initialised from the clock, and the updater comes
    // last so that it is destroyed before the fakes it was given.
    FakeClock clock;
    const double t0 = clock.uptime();
    FakeScheduler scheduler{clock};
    FakeUpdaterFramework framework;
    FakeAppWindows windows;
    bool sessionRunning = false;
    std::unique_ptr<AppUpdater> updater;
};

// The first two fields are the switches as found at start; the third is the expected mode, which
// both switches must also show afterwards.
struct SwitchCase {
    bool checks;
    bool downloads;
    bool automatic;
};

class AppUpdaterSwitches : public AppUpdaterTest,
                           public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AppUpdaterSwitches, AutomaticOnlyWhenBothSwitchesWereOnAndAppliedBackAtOnce) {
    const SwitchCase c = GetParam();
    // Seeding writes no log entry, so the first entry in the log comes from the updater. With
    // checks on and downloads off, both switches must end up off.
    framework.seedSwitches(c.checks, c.downloads);
    AppUpdater& u = make();
    EXPECT_EQ(u.automatic(), c.automatic);
    EXPECT_EQ(framework.automaticallyChecks(), c.automatic);
    EXPECT_EQ(framework.automaticallyDownloads(), c.automatic);
    // The framework is started before its switches are read and written.
    ASSERT_FALSE(framework.log().isEmpty());
    EXPECT_EQ(framework.log().first(), "start");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppUpdaterSwitches,
    ::testing::Values(SwitchCase{.checks = false, .downloads = false, .automatic = false},
                      SwitchCase{.checks = false, .downloads = true, .automatic = false},
                      SwitchCase{.checks = true, .downloads = false, .automatic = false},
                      SwitchCase{.checks = true, .downloads = true, .automatic = true}));

TEST_F(AppUpdaterTest, TurningAutomaticOffSetsBothFrameworkSwitchesOff) {
    framework.seedSwitches(true, true);
    AppUpdater& u = make();
    QSignalSpy spy(&u, &AppUpdater::automaticChanged);
    u.setAutomatic(false);
    EXPECT_FALSE(framework.automaticallyChecks());
    EXPECT_FALSE(framework.automaticallyDownloads());
    // Checked before automatic is turned on again, so the one signal belongs to turning it off.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), false);
    u.setAutomatic(true);
    EXPECT_TRUE(framework.automaticallyChecks());
    EXPECT_TRUE(framework.automaticallyDownloads());
}

TEST_F(AppUpdaterTest, CanCheckMirrorsTheFrameworkOnTheMainLoop) {
    // No handler is registered yet, so this only stores the flag; the updater has to pick up the
    // current value itself.
    framework.setCanCheck(true);
    AppUpdater& u = make();
    QSignalSpy spy(&u, &AppUpdater::canCheckChanged);
    EXPECT_FALSE(u.canCheck()); // the current value arrives on the next turn
    scheduler.runPending();
    EXPECT_TRUE(u.canCheck());
    framework.setCanCheck(false);
    scheduler.runPending();
    EXPECT_FALSE(u.canCheck());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(AppUpdaterTest, FrameworkCallbacksAfterTheUpdaterIsGoneDoNothing) {
    make();
    // The fake may still hold handlers registered by the updater, so calling them now must not
    // touch the destroyed object.
    updater.reset();
    framework.setCanCheck(true);
    scheduler.runPending();
    int runs = 0;
    EXPECT_FALSE(offer(runs)); // the framework keeps the installation to itself
    EXPECT_EQ(runs, 0);
}

TEST_F(AppUpdaterTest, CheckBringsTheProgramToTheFrontFirst) {
    AppUpdater& u = make();
    // Drops the entries made during construction, so the comparison below sees the check alone.
    framework.clearLog();
    u.checkForUpdates();
    EXPECT_EQ(windows.activations(), 1);
    EXPECT_EQ(framework.log(), QStringList{"check"});
}

TEST_F(AppUpdaterTest, HoldWhenSafeInstallsAtOnceAndClearsTheRetry) {
    AppUpdater& u = make();
    int runs = 0;
    EXPECT_TRUE(offer(runs));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(u.holdsInstall());
    EXPECT_EQ(activeTimers(), 0);
    // Passes the points 300, 600 and 900, where a leftover retry would run the action again.
    runTo(1000.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(AppUpdaterTest, HoldDuringSessionWaitsForTheSessionToEnd) {
    AppUpdater& u = make();
    sessionRunning = true;
    int runs = 0;
    EXPECT_TRUE(offer(runs));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(u.holdsInstall());
    ASSERT_EQ(scheduler.timers().size(), 1);
    EXPECT_DOUBLE_EQ(scheduler.timers().first().interval, 300.0);
    // Retries fall at 300 and 600 seconds, and both find the session running.
    runTo(650.0); // two retries during the session
    EXPECT_EQ(runs, 0);

    sessionRunning = false;
    u.tryInstallNow(); // what the session-change wiring calls
    // The request is carried out on a later turn of the main loop, so the install shows only after
    // pending work has run.
    scheduler.runPending();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(u.holdsInstall());
    EXPECT_EQ(activeTimers(), 0);
    runTo(2000.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(AppUpdaterTest, TitledWindowHoldsUntilTheFirstRetryAfterItCloses) {
    make();
    windows.setHasVisibleTitledWindow(true);
    int runs = 0;
    offer(runs);
    runTo(100.0);
    windows.setHasVisibleTitledWindow(false); // closing the window tries nothing by itself
    // One second short of the retry; together with the step to 300 this pins the time exactly.
    runTo(299.0);
    EXPECT_EQ(runs, 0);
    runTo(300.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(AppUpdaterTest, TitledWindowOpenAtFirstRetryWaitsForTheNext) {
    make();
    windows.setHasVisibleTitledWindow(true);
    int runs = 0;
    offer(runs);
    runTo(350.0);
    // The timer keeps its rhythm from the hold: the next try is at 600, not 300 seconds after the
    // window closed, which would be 650.
    windows.setHasVisibleTitledWindow(false);
    runTo(599.0);
    EXPECT_EQ(runs, 0);
    runTo(600.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(AppUpdaterTest, SecondHoldReplacesTheFirstAndRestartsTheWait) {
    AppUpdater& u = make();
    sessionRunning = true;
    int first = 0;
    int second = 0;
    offer(first);
    runTo(200.0);
    offer(second);
    // The scheduler keeps only weak pointers to timers, so a size of one shows that the old timer
    // was destroyed, not just stopped.
    EXPECT_EQ(scheduler.timers().size(), 1); // the first timer is gone
    sessionRunning = false;                  // ended without the wiring's call
    runTo(499.0);                            // 300 s after the first hold is no retry any more
    EXPECT_EQ(first + second, 0);
    // The second hold came at 200, so its first retry is due at 200 + 300 = 500.
    runTo(500.0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(u.holdsInstall());
}

TEST_F(AppUpdaterTest, TryInstallNowWithNothingHeldDoesNothing) {
    AppUpdater& u = make();
    // Runs whatever construction queued, so that a delay found below could only come from
    // tryInstallNow().
    scheduler.runPending();
    u.tryInstallNow();
    EXPECT_TRUE(scheduler.pendingDelays().isEmpty());
}

TEST_F(AppUpdaterTest, RestartBetweenStopAndStartDoesNotInstall) {
    // A session restart: the wiring sees "no session" between the stop and the start,
    // and asks to install then.
    AppUpdater& u = make();
    sessionRunning = true;
    int runs = 0;
    offer(runs);
    sessionRunning = false;
    u.tryInstallNow();
    sessionRunning = true;
    u.tryInstallNow();
    // Both requests run here, with the session on again. Safety has to be judged at this point; a
    // verdict taken when the first request was made would install during the new session.
    scheduler.runPending();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(u.holdsInstall());
}

TEST_F(AppUpdaterTest, ManyTriesInOneTurnInstallOnce) {
    AppUpdater& u = make();
    // The open window makes the updater hold the action; without it the offer would install at
    // once and leave nothing to try.
    windows.setHasVisibleTitledWindow(true);
    int runs = 0;
    offer(runs);
    windows.setHasVisibleTitledWindow(false);
    u.tryInstallNow();
    u.tryInstallNow();
    scheduler.runPending();
    EXPECT_EQ(runs, 1);
}

// One row of the truth table: the two conditions that can block an install, and the expected
// verdict.
struct SafeCase {
    bool session;
    bool titledWindow;
    bool safe;
};

class AppUpdaterSafe : public AppUpdaterTest, public ::testing::WithParamInterface<SafeCase> {};

TEST_P(AppUpdaterSafe, SafeOnlyWithoutSessionAndTitledWindow) {
    const SafeCase c = GetParam();
    AppUpdater& u = make();
    sessionRunning = c.session;
    windows.setHasVisibleTitledWindow(c.titledWindow);
    EXPECT_EQ(u.safeToInstall(), c.safe);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppUpdaterSafe,
    ::testing::Values(SafeCase{.session = false, .titledWindow = false, .safe = true},
                      SafeCase{.session = true, .titledWindow = false, .safe = false},
                      SafeCase{.session = false, .titledWindow = true, .safe = false},
                      SafeCase{.session = true, .titledWindow = true, .safe = false}));

TEST(AppUpdaterVersion, ApplicationVersionOrOnePointZero) {
    // The version is global to the process, so it is put back at the end for other tests. The
    // checks in between are EXPECTs, which do not leave the test early, so the restoring line is
    // reached.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AppUpdater::versionString(), "1.0");
    QCoreApplication::setApplicationVersion("2.4.1");
    EXPECT_EQ(AppUpdater::versionString(), "2.4.1");
    QCoreApplication::setApplicationVersion(saved);
    EXPECT_TRUE(AppUpdater::gentleRemindersSupported());
}

} // namespace
