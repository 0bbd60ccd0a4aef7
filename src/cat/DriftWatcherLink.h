#pragma once

#include "cat/CatWatcher.h"

#include <QPointer>

// The program's guard loop behind a weak reference.
class DriftWatcherLink : public CatWatcher {
public:
    explicit DriftWatcherLink(DriftWatcher* watcher) : m_watcher(watcher) {}

    std::optional<Drift> current() const override;
    void clearCurrent() override;
    bool closeIfStillDrifting(const Drift& drift) override;

private:
    QPointer<DriftWatcher> m_watcher;
};
