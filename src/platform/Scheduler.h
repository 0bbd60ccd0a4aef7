#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// Qt has no run-loop modes; these stand for the two the program uses.
// Default-mode timers hold back while a menu is tracked or a modal alert runs;
// common-mode timers keep firing then.
enum class RunLoopMode { Default, Common };

// Priority of work run off the main thread.
enum class WorkPriority { UserInitiated, Utility };

// A repeating timer. Destroying it stops it.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer();
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class Scheduler {
public:
    virtual ~Scheduler();

    // Fires `fn` every `interval` seconds on the main thread, first after one interval.
    // A firing missed while held back (default mode) or late comes once, not replayed.
    virtual std::unique_ptr<RepeatingTimer>
    repeating(double interval, double tolerance, RunLoopMode mode, std::function<void()> fn) = 0;

    // Runs `fn` once on the main thread after `delay` seconds. Not held back by modals.
    virtual void after(double delay, std::function<void()> fn) = 0;

    // Runs `job` on a worker thread. A job hands its answer back with postToMain.
    virtual void background(WorkPriority priority, std::function<void()> job) = 0;

    // Queues `fn` on the main thread. Safe to call from any thread.
    virtual void postToMain(std::function<void()> fn) = 0;

    // A menu or modal alert is up: default-mode timers hold back until the matching exit.
    virtual void enterModal() = 0;
    virtual void exitModal() = 0;
    virtual bool inModal() const = 0;

    // `after` that does nothing once `context` is gone (the owner is held weakly).
    void after(double delay, const QObject* context, std::function<void()> fn);

    // Runs `work` off the main thread and hands its result to `done` on the main thread.
    template <typename T>
    void runInBackground(WorkPriority priority, std::function<T()> work,
                         std::function<void(T)> done) {
        background(priority, [this, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<T>(work());
            postToMain([done = std::move(done), result] { done(std::move(*result)); });
        });
    }
};

// Holds default-mode timers back for the lifetime of the scope.
class ModalScope {
public:
    explicit ModalScope(Scheduler& scheduler) : m_scheduler(scheduler) { m_scheduler.enterModal(); }
    ~ModalScope() { m_scheduler.exitModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    Scheduler& m_scheduler;
};
