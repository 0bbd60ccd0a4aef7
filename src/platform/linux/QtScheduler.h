#pragma once

#include "platform/Scheduler.h"

#include <QObject>

#include <memory>
#include <vector>

// The main thread's timers on QTimer. Qt has no run-loop modes, so default-mode
// timers are held back by hand while a menu or modal alert runs (see ModalScope).
class QtScheduler : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    std::unique_ptr<RepeatingTimer> repeating(double interval, double tolerance, RunLoopMode mode,
                                              std::function<void()> fn) override;
    void after(double delay, std::function<void()> fn) override;
    using Scheduler::after;
    void background(WorkPriority priority, std::function<void()> job) override;
    void postToMain(std::function<void()> fn) override;
    void enterModal() override;
    void exitModal() override;
    bool inModal() const override { return m_modal > 0; }

    struct Held;

private:
    int m_modal = 0;
    std::vector<std::weak_ptr<Held>> m_held;
};
