#pragma once

#include "platform/AutomationError.h"

#include <QString>

// The platform's automation permission check for one application.
// Called off the main thread: implementations must be thread-safe.
class AutomationQuery {
public:
    virtual ~AutomationQuery();
    // The platform's answer: `none` granted, `notPermitted` denied, `wouldAsk` never asked,
    // `notRunning` application not running, anything else unknown.
    virtual AutomationError query(const QString& bundleID, bool askUserIfNeeded) = 0;
};
