/*
 * Runs repeating, delayed, background and queued work on Qt's timers, thread pool and event loop.
 * Each repeating timer shares a Held with the scheduler, which keeps only a weak reference: the
 * timer marks a tick missed while a modal is running, and the outermost exitModal() posts one
 * catch-up call for it. enterModal() and exitModal() must come in pairs.
 */
#include "platform/linux/QtScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

struct QtScheduler::Held {
    std::function<void()> fn;
    bool missed = false;
    bool active = true;
};

namespace {
// The negated test also sends NaN to 0. The cap keeps the result inside a 32-bit int, whose limit
// is 2147483647; 0.25 s gives 250.
int toMs(double seconds) {
    if (!(seconds > 0))
        return 0;
    return static_cast<int>(std::min(seconds * 1000.0, 2.0e9));
}

class QtRepeatingTimer : public RepeatingTimer {
public:
    QtRepeatingTimer(QtScheduler* owner, double interval, double tolerance, RunLoopMode mode,
                     std::shared_ptr<QtScheduler::Held> held)
        : m_held(std::move(held)) {
        // A tolerance lets the system merge wake-ups; a coarse timer is Qt's form of that.
        m_timer.setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        m_timer.setInterval(toMs(interval));
        QPointer<QtScheduler> scheduler(owner);
        // The slot keeps its own reference: a callback may destroy this timer while it runs.
        QObject::connect(&m_timer, &QTimer::timeout, [held = m_held, scheduler, mode] {
            // Only default-mode timers are held back; several ticks during one modal leave a
            // single missed mark.
            if (mode == RunLoopMode::Default && scheduler && scheduler->inModal()) {
                held->missed = true;
                return;
            }
            // Destroying the timer from the callback also destroys this lambda and its captures;
            // the local copy keeps fn alive until it returns.
            const std::shared_ptr<QtScheduler::Held> running = held;
            running->fn();
        });
        m_timer.start();
    }
    ~QtRepeatingTimer() override { stop(); }
    void stop() override {
        // Keeps a catch-up call already posted by exitModal() from running.
        m_held->active = false;
        m_timer.stop();
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::shared_ptr<QtScheduler::Held> m_held;
};
} // namespace

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}
QtScheduler::~QtScheduler() = default;

std::unique_ptr<RepeatingTimer> QtScheduler::repeating(double interval, double tolerance,
                                                       RunLoopMode mode, std::function<void()> fn) {
    auto held = std::make_shared<Held>();
    held->fn = std::move(fn);
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [](auto& w) { return w.expired(); }),
                 m_held.end());
    m_held.push_back(held);
    return std::make_unique<QtRepeatingTimer>(this, interval, tolerance, mode, held);
}

void QtScheduler::after(double delay, std::function<void()> fn) {
    QTimer::singleShot(toMs(delay), this, std::move(fn));
}

void QtScheduler::background(WorkPriority priority, std::function<void()> job) {
    QThreadPool::globalInstance()->start(std::move(job),
                                         priority == WorkPriority::UserInitiated ? 1 : 0);
}

void QtScheduler::postToMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void QtScheduler::enterModal() {
    ++m_modal;
}

void QtScheduler::exitModal() {
    // An exit without an enter is ignored, and inner exits of nested modals only lower the count.
    if (m_modal == 0 || --m_modal > 0)
        return;
    for (auto& weak : m_held) {
        auto held = weak.lock();
        if (held && held->missed) {
            held->missed = false;
            std::weak_ptr<Held> w = held;
            // Posted, not called here, so a callback that makes a new timer cannot change m_held
            // under this loop.
            postToMain([w] {
                if (auto h = w.lock(); h && h->active)
                    h->fn();
            });
        }
    }
}
