/*
 * Pins how the fake scheduler turns moved time into calls. Advancing it runs timers and delays
 * that fall due, a modal state holds back default mode timers, and background work needs its own
 * run before its answer is delivered. Each test has its own clock and scheduler, so no time
 * carries over.
 */
#include "FakeScheduler.h"

#include <gtest/gtest.h>

#include <vector>

// The fake is the clock every timing test stands on; pin its rules.
TEST(FakeScheduler, RunsTimersAndDelaysInTimeOrder) {
    FakeClock clock;
    FakeScheduler s(clock);
    std::vector<QString> seen;
    auto t = s.repeating(1.0, 0.2, RunLoopMode::Default, [&] { seen.push_back("tick"); });
    s.after(0.4, [&] { seen.push_back("delay"); });
    // The delay is due at 0.4 and the timer at 1.0 and 2.0, so the order follows due time, not
    // registration, and the end of the span counts.
    s.advance(2.0);
    EXPECT_EQ(seen, (std::vector<QString>{"delay", "tick", "tick"}));
}

TEST(FakeScheduler, DefaultModeTimerHoldsBackDuringModalAndFiresOnceAfter) {
    FakeClock clock;
    FakeScheduler s(clock);
    int defaults = 0, commons = 0, delays = 0;
    auto d = s.repeating(1.0, 0.2, RunLoopMode::Default, [&] { ++defaults; });
    auto c = s.repeating(1.0, 0.2, RunLoopMode::Common, [&] { ++commons; });
    s.enterModal();
    s.after(0.5, [&] { ++delays; });
    s.advance(3.0);
    EXPECT_EQ(defaults, 0);
    EXPECT_EQ(commons, 3);
    EXPECT_EQ(delays, 1);
    s.exitModal();
    // The firings missed at 1, 2 and 3 seconds collapse into one, and the timer then goes on at
    // its usual pace.
    s.runPending();
    EXPECT_EQ(defaults, 1);
    s.advance(1.0);
    EXPECT_EQ(defaults, 2);
}

TEST(FakeScheduler, StoppedOrDestroyedTimerNeverFires) {
    FakeClock clock;
    FakeScheduler s(clock);
    int n = 0;
    auto t = s.repeating(1.0, 0, RunLoopMode::Common, [&] { ++n; });
    s.advance(1.0);
    t->stop();
    s.advance(5.0);
    EXPECT_EQ(n, 1);
    // Destroying a timer that was already stopped must be harmless too.
    t.reset();
    s.advance(5.0);
    EXPECT_EQ(n, 1);
}

TEST(FakeScheduler, BackgroundAnswerArrivesOnlyWhenRunAndPumped) {
    FakeClock clock;
    FakeScheduler s(clock);
    int answer = 0;
    s.runInBackground<int>(
        WorkPriority::UserInitiated, [] { return 42; }, [&](int v) { answer = v; });
    EXPECT_EQ(s.backgroundCount(), 1);
    s.runPending();
    EXPECT_EQ(answer, 0);
    // Runs the work but only queues the answer; the next runPending delivers it.
    s.runAllBackground();
    EXPECT_EQ(answer, 0);
    s.runPending();
    EXPECT_EQ(answer, 42);
}

TEST(FakeScheduler, WeakContextDelayDoesNothingOnceOwnerIsGone) {
    FakeClock clock;
    FakeScheduler s(clock);
    int n = 0;
    auto* owner = new QObject;
    s.after(1.0, owner, [&] { ++n; });
    delete owner;
    s.advance(2.0);
    EXPECT_EQ(n, 0);
}

TEST(FakeScheduler, SleepDoesNotRunUptimeTimers) {
    FakeClock clock;
    FakeScheduler s(clock);
    int n = 0;
    auto t = s.repeating(1.0, 0, RunLoopMode::Common, [&] { ++n; });
    // Sleep lasts far longer than the interval, yet the timer counts only time awake.
    clock.sleep(600);
    s.runPending();
    EXPECT_EQ(n, 0);
}
