#pragma once

#include "guard/DriftWatcher.h"

#include <optional>

// What the cat asks of the guard loop, which it holds weakly: once the loop is gone the
// cat reads no drift and closes nothing.
class CatWatcher {
public:
    virtual ~CatWatcher();
    virtual std::optional<Drift> current() const = 0;
    // Forgets the current drift, so that a page still open is reported anew.
    virtual void clearCurrent() = 0;
    // The swat: the loop reads the tab again and closes it if a rule still applies, once the
    // browser has answered (the close is reported through the loop's own callbacks). False
    // when there is no loop to take it.
    virtual bool closeIfStillDrifting(const Drift& drift) = 0;
};
