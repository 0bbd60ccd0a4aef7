/*
 * Checks how often ContextWatch looks at the cameras and when it says that a call begins or ends.
 * The fixture builds a watch over a fake clock, scheduler and cameras and records each onChange
 * with the seconds since start. A test sets the cameras and the quiet flag, calls start, which
 * checks once right away, and moves time on with runTo. A busy check holds the call for 120
 * seconds, while turning quiet off drops it at the next check.
 */
#include "guard/ContextWatch.h"

#include "FakeCameras.h"
#include "FakeClock.h"
#include "FakeScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

class ContextWatchTest : public ::testing::Test {
protected:
    ContextWatchTest() {
        // The constructor body runs after all members are built, so the callback may use changes
        // although it is declared below watch.
        watch.onChange = [this](bool inCall) { changes.push_back({elapsed(), inCall}); };
    }

    double elapsed() const { return clock.wallTime() - t0; }
    // Runs the checks up to `t` seconds after start.
    void runTo(double t) { scheduler.advance(t - elapsed()); }

    FakeClock clock;
    const double t0 = clock.wallTime();
    FakeScheduler scheduler{clock};
    FakeCameras cameras;
    // The watch gets a lambda that reads this flag, so a test can flip it between two checks.
    bool quiet = true;
    ContextWatch watch{cameras, scheduler, clock, [this] { return quiet; }};
    std::vector<std::pair<double, bool>> changes; // (seconds after start, new value)
};

TEST_F(ContextWatchTest, StartChecksEveryThreeSecondsInCommonModeAndAtOnce) {
    cameras.setOneCamera(false);
    watch.start();
    EXPECT_EQ(cameras.probes(), 1);
    ASSERT_EQ(scheduler.timers().size(), 1);
    const auto timer = scheduler.timers().first();
    EXPECT_DOUBLE_EQ(timer.interval, 3.0);
    EXPECT_DOUBLE_EQ(timer.tolerance, 0.5);
    EXPECT_EQ(timer.mode, RunLoopMode::Common);

    // It keeps checking while a menu is open.
    scheduler.enterModal();
    // One probe at start and one each at 3, 6 and 9 seconds make four.
    runTo(9.0);
    scheduler.exitModal();
    EXPECT_EQ(cameras.probes(), 4);
}

TEST_F(ContextWatchTest, CameraInUseAtLaunchReportsCallAtOnce) {
    cameras.setOneCamera(true);
    watch.start();
    EXPECT_TRUE(watch.inCall());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(0.0, true));
}

TEST_F(ContextWatchTest, CallIsHeldFor120SecondsAfterTheLastBusyCheck) {
    cameras.setOneCamera(true);
    watch.start();
    runTo(30.0); // the last check that sees the camera on is at 30
    cameras.setOneCamera(false);
    runTo(147.0);
    EXPECT_TRUE(watch.inCall()); // 117 s after the last busy check
    runTo(150.0);
    EXPECT_FALSE(watch.inCall()); // exactly 120 s: the hold is "less than"
    EXPECT_EQ(changes, (std::vector<std::pair<double, bool>>{{0.0, true}, {150.0, false}}));
}

TEST_F(ContextWatchTest, CameraBlinkingOffWithinTheHoldChangesNothing) {
    cameras.setOneCamera(true);
    watch.start();
    for (double t = 3.0; t <= 300.0; t += 3.0) {
        // Off at 90, 180 and 270. The camera is seen busy at 87 and again at 93, a gap of 6
        // seconds, far inside the hold.
        cameras.setOneCamera(static_cast<int>(t) % 90 != 0); // off at one check in thirty
        runTo(t);
    }
    EXPECT_EQ(changes.size(), 1u); // onChange(true) once, never again with the same value
}

TEST_F(ContextWatchTest, SettingOffDuringCallDropsOnceWithoutProbing) {
    cameras.setOneCamera(true);
    watch.start();
    runTo(6.0);
    const int probes = cameras.probes();
    quiet = false;
    runTo(9.0);
    EXPECT_FALSE(watch.inCall());
    // Running on to 60 gives a watch that still probes many chances to show it; the count stays at
    // its value from second 6.
    runTo(60.0);
    EXPECT_EQ(cameras.probes(), probes);
    EXPECT_EQ(changes, (std::vector<std::pair<double, bool>>{{0.0, true}, {9.0, false}}));
}

TEST_F(ContextWatchTest, SettingOffFromStartNeverProbes) {
    quiet = false;
    cameras.setOneCamera(true);
    watch.start();
    runTo(30.0);
    EXPECT_EQ(cameras.probes(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ContextWatchTest, SettingBackOnWithinTheHoldReportsTheCallAgainUntilItEnds) {
    cameras.setOneCamera(true);
    watch.start();
    runTo(30.0);
    cameras.setOneCamera(false);
    quiet = false;
    runTo(60.0);
    quiet = true;
    runTo(63.0); // no camera now, but the last busy check was 33 s ago
    EXPECT_TRUE(watch.inCall());
    runTo(150.0);
    EXPECT_FALSE(watch.inCall());
    // Quiet went off after the check at 30, so 33 is the first to notice. The hold still runs from
    // the busy check at 30 and ends at 150.
    EXPECT_EQ(changes, (std::vector<std::pair<double, bool>>{
                           {0.0, true}, {33.0, false}, {63.0, true}, {150.0, false}}));
}

TEST_F(ContextWatchTest, MachineWithoutCamerasNeverReportsCall) {
    cameras.removeAll();
    watch.start();
    runTo(600.0);
    EXPECT_FALSE(watch.inCall());
    EXPECT_TRUE(changes.empty());
}

TEST_F(ContextWatchTest, AnyOfSeveralCamerasInUseCounts) {
    cameras.setDevices({{"built-in", false}, {"usb", true}});
    EXPECT_TRUE(watch.cameraInUse());
    cameras.setDevices({{"built-in", false}, {"usb", false}});
    EXPECT_FALSE(watch.cameraInUse());
}

TEST(ContextWatchLifetime, TimerDiesWithTheWatch) {
    FakeClock clock;
    FakeScheduler scheduler(clock);
    FakeCameras cameras;
    cameras.setOneCamera(true);
    auto watch = std::make_unique<ContextWatch>(cameras, scheduler, clock, [] { return true; });
    watch->start();
    watch.reset();
    scheduler.advance(30.0);
    // The one probe comes from start; a timer still alive would have added more in the 30 seconds.
    EXPECT_EQ(cameras.probes(), 1);
}

} // namespace
