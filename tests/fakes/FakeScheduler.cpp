/*
 * Runs timers and delayed calls on the test's thread, in due order, while stepping the fake clock
 * to each due time. Calls posted from other threads wait behind a mutex until advance turns them
 * into delays due at once. Background jobs sit in their own queue, which advance never touches;
 * the test runs them explicitly. Modal depth decides whether default-mode timers fire or are held
 * back.
 */
#include "FakeScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Owned by the timer handle; the scheduler keeps weak references, so dropping the handle ends the
// timer.
struct FakeScheduler::TimerState {
    double interval;
    double tolerance;
    RunLoopMode mode;
    std::function<void()> fn;
    double nextDue;
    bool active = true;
    bool missed = false; // came due while held back by a modal
};

namespace {
class FakeTimer : public RepeatingTimer {
public:
    explicit FakeTimer(std::shared_ptr<FakeScheduler::TimerState> state)
        : m_state(std::move(state)) {}
    ~FakeTimer() override { stop(); }
    void stop() override { m_state->active = false; }
    bool isActive() const override { return m_state->active; }

private:
    std::shared_ptr<FakeScheduler::TimerState> m_state;
};
} // namespace

FakeScheduler::~FakeScheduler() = default;

std::unique_ptr<RepeatingTimer> FakeScheduler::repeating(double interval, double tolerance,
                                                         RunLoopMode mode,
                                                         std::function<void()> fn) {
    auto state = std::make_shared<TimerState>(
        TimerState{interval, tolerance, mode, std::move(fn), m_clock.uptime() + interval});
    // The first firing comes one full interval from now, not at once.
    m_timers.push_back(state);
    return std::make_unique<FakeTimer>(state);
}

void FakeScheduler::after(double delay, std::function<void()> fn) {
    // Negative delays count as zero, and the sequence number keeps calls with equal due times in
    // the order they were made.
    m_delays.push_back({m_clock.uptime() + std::max(0.0, delay), m_seq++, std::move(fn)});
}

void FakeScheduler::background(WorkPriority priority, std::function<void()> job) {
    // The priority is stored but does not affect the order, which is first in, first out.
    m_background.push_back({priority, std::move(job)});
}

void FakeScheduler::postToMain(std::function<void()> fn) {
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(fn));
}

void FakeScheduler::takePosted() {
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(m_postedMutex);
        posted.swap(m_posted);
    }
    for (auto& fn : posted)
        after(0, std::move(fn));
}

void FakeScheduler::enterModal() {
    ++m_modal;
}

void FakeScheduler::exitModal() {
    // Only leaving the outermost modal releases held firings; an unmatched exit does nothing.
    if (m_modal == 0 || --m_modal > 0)
        return;
    // Held firings come once, as soon as the main loop is back.
    for (auto& weak : m_timers) {
        auto t = weak.lock();
        if (t && t->missed) {
            t->missed = false;
            // Held weakly, so a timer stopped or destroyed before this delay runs does not fire.
            std::weak_ptr<TimerState> w = t;
            after(0, [w] {
                if (auto s = w.lock(); s && s->active)
                    s->fn();
            });
        }
    }
}

// With a timer of interval 2 made at uptime 1000, advance(5) fires it at 1002 and 1004 and leaves
// the clock at 1005. Advancing by zero still runs posted calls and whatever is already due.
void FakeScheduler::advance(double seconds) {
    const double target = m_clock.uptime() + std::max(0.0, seconds);
    for (;;) {
        // Repeated on each pass, so calls posted by a callback run within the same advance.
        takePosted();
        // The earliest due delay.
        auto delay = std::min_element(m_delays.begin(), m_delays.end(), [](auto& a, auto& b) {
            return a.due < b.due || (a.due == b.due && a.seq < b.seq);
        });
        double best = std::numeric_limits<double>::infinity();
        if (delay != m_delays.end())
            best = delay->due;
        std::shared_ptr<TimerState> timer;
        m_timers.erase(
            std::remove_if(m_timers.begin(), m_timers.end(), [](auto& w) { return w.expired(); }),
            m_timers.end());
        for (auto& weak : m_timers) {
            auto t = weak.lock();
            // The strict comparison lets a delay go before a timer due at the same moment, and the
            // older of two tied timers go first.
            if (t && t->active && t->nextDue < best) {
                best = t->nextDue;
                timer = t;
            }
        }
        if (best > target)
            break;
        if (best > m_clock.uptime())
            m_clock.advance(best - m_clock.uptime());
        if (timer) {
            const double now = m_clock.uptime();
            // Stay on the timer's grid; late firings are merged into one.
            while (timer->nextDue <= now)
                timer->nextDue += timer->interval > 0 ? timer->interval : 1e-3;
            if (timer->mode == RunLoopMode::Default && m_modal > 0)
                timer->missed = true;
            else
                timer->fn();
        } else {
            // Moved out and erased first, because the callback may add delays and invalidate the
            // iterator.
            auto fn = std::move(delay->fn);
            m_delays.erase(delay);
            fn();
        }
    }
    if (target > m_clock.uptime())
        m_clock.advance(target - m_clock.uptime());
}

void FakeScheduler::runNextBackground() {
    if (m_background.empty())
        return;
    // Removed before it runs, so a job may queue further jobs; runAllBackground picks those up
    // too.
    auto job = std::move(m_background.front().job);
    m_background.pop_front();
    job();
}

void FakeScheduler::runAllBackground() {
    while (!m_background.empty())
        runNextBackground();
}

QList<FakeScheduler::TimerInfo> FakeScheduler::timers() const {
    QList<TimerInfo> out;
    for (auto& weak : m_timers)
        if (auto t = weak.lock())
            out.push_back({t->interval, t->tolerance, t->mode, t->active});
    return out;
}

// These are absolute uptimes, not remaining seconds, and posted calls are absent until advance
// takes them in.
QList<double> FakeScheduler::pendingDelays() const {
    QList<double> out;
    for (auto& d : m_delays)
        out.push_back(d.due);
    std::sort(out.begin(), out.end());
    return out;
}
