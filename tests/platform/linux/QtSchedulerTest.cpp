/*
 * Runs the scheduler's repeating timers, delays, posted calls and background work on a real Qt
 * event loop, and counts or times their callbacks. The callbacks arrive only while a test turns
 * the loop, with spin, spinUntil or sendPostedEvents. Between enterModal and exitModal the
 * default-mode timers are held back while common-mode timers and delays go on, so several tests
 * turn the loop inside that bracket and again after it. The handle from repeating() keeps its
 * timer alive, so each test holds on to it.
 */
#include "platform/linux/QtScheduler.h"
#include "platform/linux/LinuxClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

// Real timers on a real event loop; each check stays well under a second.
namespace {
// Runs the main event loop for `ms` milliseconds.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the main event loop until `done` holds or `ms` milliseconds have passed.
bool spinUntil(const std::function<bool()>& done, int ms = 1000) {
    QElapsedTimer t;
    t.start();
    // Turns the loop in slices of 5 ms so that `done` is asked again soon after each callback.
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

TEST(QtScheduler, DefaultModeTimerHoldsBackDuringModalAndFiresOnceAfter) {
    QtScheduler s;
    int defaults = 0, commons = 0;
    auto d = s.repeating(0.04, 0, RunLoopMode::Default, [&] { ++defaults; });
    auto c = s.repeating(0.04, 0, RunLoopMode::Common, [&] { ++commons; });
    s.enterModal();
    spin(200);
    EXPECT_EQ(defaults, 0);
    // About five ticks of 40 ms fit into 200 ms; asking for two leaves room for a slow machine.
    EXPECT_GE(commons, 2);
    s.exitModal();
    // The missed firings come as one queued call, before any further tick.
    QCoreApplication::sendPostedEvents();
    // The several firings missed during the modal state count as one.
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(spinUntil([&] { return defaults >= 2; }));
}

TEST(QtScheduler, NestedModalsHoldBackUntilTheOutermostEnds) {
    QtScheduler s;
    int n = 0;
    auto t = s.repeating(0.02, 0, RunLoopMode::Default, [&] { ++n; });
    s.enterModal();
    s.enterModal();
    spin(80);
    // Only the inner of two modal states ends here, so the timer stays held back.
    s.exitModal();
    QCoreApplication::sendPostedEvents();
    spin(50);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(s.inModal());
    s.exitModal();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(n, 1);
}

TEST(QtScheduler, TimerStoppedOrDestroyedDuringModalDoesNotFireAfterIt) {
    QtScheduler s;
    int stopped = 0, destroyed = 0;
    auto a = s.repeating(0.02, 0, RunLoopMode::Default, [&] { ++stopped; });
    auto b = s.repeating(0.02, 0, RunLoopMode::Default, [&] { ++destroyed; });
    s.enterModal();
    spin(80);
    // After 80 ms both timers have a firing owed. Stopping one and destroying the other must
    // cancel it before exitModal() would deliver it.
    a->stop();
    b.reset();
    s.exitModal();
    spin(60);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(a->isActive());
}

TEST(QtScheduler, PostToMainFromAWorkerArrivesOnTheMainThread) {
    QtScheduler s;
    // Needs no lock: the callback writes it on the main thread, where it is also read.
    QThread* ranOn = nullptr;
    std::thread worker([&] { s.postToMain([&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    EXPECT_TRUE(spinUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(QtScheduler, BackgroundWorkRunsOffTheMainThreadAndAnswersOnIt) {
    QtScheduler s;
    // Atomic because a worker writes it; the two results below are touched only on the main
    // thread.
    std::atomic<QThread*> workedOn{nullptr};
    QThread* answeredOn = nullptr;
    int answer = 0;
    s.runInBackground<int>(
        WorkPriority::Utility,
        [&] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](int v) {
            answeredOn = QThread::currentThread();
            answer = v;
        });
    EXPECT_TRUE(spinUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, 42);
    EXPECT_NE(workedOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
}

TEST(QtScheduler, DelayIsNotHeldBackByModalAndTakesAboutItsTime) {
    QtScheduler s;
    LinuxClock clock;
    const double start = clock.uptime();
    double firedAt = 0;
    s.enterModal();
    s.after(0.1, [&] { firedAt = clock.uptime(); });
    EXPECT_TRUE(spinUntil([&] { return firedAt > 0; }));
    s.exitModal();
    // Allows the 100 ms delay to come up to 10 ms early. The upper bound lies below spinUntil's
    // limit of one second.
    EXPECT_GE(firedAt - start, 0.09);
    EXPECT_LT(firedAt - start, 0.9);
}

TEST(QtScheduler, DelayForAGoneOwnerDoesNothing) {
    QtScheduler s;
    bool fired = false;
    auto* owner = new QObject;
    s.after(0.02, owner, [&] { fired = true; });
    delete owner;
    spin(60);
    EXPECT_FALSE(fired);
}

} // namespace

// A callback that ends its own timer must finish with everything it captured intact.
TEST(QtScheduler, CallbackMayDestroyItsOwnTimer) {
    QtScheduler s;
    std::unique_ptr<RepeatingTimer> timer;
    auto witness = std::make_shared<int>(7);
    int seen = 0;
    timer = s.repeating(0.01, 0, RunLoopMode::Common, [&timer, &seen, witness] {
        timer.reset();
        seen = *witness; // the closure must still be alive here
    });
    ASSERT_TRUE(spinUntil([&] { return seen != 0; }));
    EXPECT_EQ(seen, 7);
    // The closure held the second reference, so a count of 1 shows that it was released after the
    // callback ended.
    EXPECT_EQ(witness.use_count(), 1);
}
