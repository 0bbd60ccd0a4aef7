#pragma once

#include "cat/CatWatcher.h"

#include <QList>

#include <functional>

// The guard loop as the cat sees it: a current drift set by hand, and the swats it got.
class FakeCatWatcher : public CatWatcher {
public:
    std::optional<Drift> current() const override { return m_current; }
    void clearCurrent() override {
        m_current.reset();
        ++clears;
    }
    bool closeIfStillDrifting(const Drift& drift) override {
        closed.push_back(drift);
        if (duringClose)
            duringClose(drift);
        return closeAnswer;
    }

    void setCurrent(std::optional<Drift> drift) { m_current = std::move(drift); }

    int clears = 0;
    QList<Drift> closed;
    bool closeAnswer = true;
    // Runs inside the close, as the loop's own callbacks would.
    std::function<void(const Drift&)> duringClose;

private:
    std::optional<Drift> m_current;
};
