#pragma once

#include "platform/AutomationQuery.h"

class BridgeState;
class BrowserProcessInfo;

// The permission check for a browser reached through our extension. There is no consent
// prompt on Linux: asking gives the same answer. Thread-safe; it only reads the bridge's
// connection table and /proc.
//   none          the browser's extension is connected
//   notRunning    the browser is not running
//   wouldAsk      it is running without the extension, but only since moments ago (its
//                 extension may still be starting, its host still looking for us, or
//                 coming back after it went away)
//   notPermitted  it is running without the extension
class BridgeAutomationQuery : public AutomationQuery {
public:
    BridgeAutomationQuery(const BridgeState& bridge, const BrowserProcessInfo& processes);

    AutomationError query(const QString& bundleID, bool askUserIfNeeded) override;

    // How long a browser counts as starting, from when we first could see it running
    // (its own start, or our bridge's, whichever is later) or last saw its host leave.
    static constexpr double kStartingSeconds = 10.0;

private:
    const BridgeState& m_bridge;
    const BrowserProcessInfo& m_processes;
};
