#pragma once

#include "FakeClock.h"
#include "platform/Scheduler.h"

#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Runs timers and delays on a FakeClock's uptime. Nothing runs until the test calls
// advance() or runPending(); background jobs run only when the test says.
class FakeScheduler : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock) : m_clock(clock) {}
    ~FakeScheduler() override;

    std::unique_ptr<RepeatingTimer> repeating(double interval, double tolerance, RunLoopMode mode,
                                              std::function<void()> fn) override;
    void after(double delay, std::function<void()> fn) override;
    using Scheduler::after;
    void background(WorkPriority priority, std::function<void()> job) override;
    void postToMain(std::function<void()> fn) override;
    void enterModal() override;
    void exitModal() override;
    bool inModal() const override { return m_modal > 0; }

    // Moves the clock forward, running every timer, delay and posted item that comes
    // due on the way, in time order.
    void advance(double seconds);
    // Runs what is due now (posted items, zero delays).
    void runPending() { advance(0); }

    // Background work, queued until the test runs it.
    int backgroundCount() const { return static_cast<int>(m_background.size()); }
    WorkPriority backgroundPriority(int index) const { return m_background.at(index).priority; }
    // Runs the oldest job on the calling thread; its answers are posted, not yet run.
    void runNextBackground();
    void runAllBackground();

    struct TimerInfo {
        double interval;
        double tolerance;
        RunLoopMode mode;
        bool active;
    };
    // Every timer made so far that is still alive, oldest first.
    QList<TimerInfo> timers() const;
    // Due times (uptime) of the delays not run yet, in order.
    QList<double> pendingDelays() const;

    struct TimerState;

private:
    struct Delay {
        double due;
        quint64 seq;
        std::function<void()> fn;
    };
    struct Job {
        WorkPriority priority;
        std::function<void()> job;
    };

    void takePosted();

    FakeClock& m_clock;
    int m_modal = 0;
    quint64 m_seq = 0;
    std::vector<Delay> m_delays;
    std::vector<std::weak_ptr<TimerState>> m_timers;
    std::deque<Job> m_background;
    mutable std::mutex m_postedMutex;
    std::vector<std::function<void()>> m_posted;
};
