#include "platform/linux/bridge/BridgeAutomationQuery.h"

#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"

#include <algorithm>

BridgeAutomationQuery::BridgeAutomationQuery(const BridgeState& bridge,
                                             const BrowserProcessInfo& processes)
    : m_bridge(bridge), m_processes(processes) {}

AutomationError BridgeAutomationQuery::query(const QString& bundleID, bool /*askUserIfNeeded*/) {
    if (m_bridge.isConnected(bundleID))
        return AutomationError::none;
    const auto running = m_processes.runningFor(bundleID);
    if (!running)
        return AutomationError::notRunning;
    // A host retries its connection about once a second, so a browser that was running
    // before we started needs a moment to reach us too; and one whose extension just lost
    // its host (reloaded, the host restarted) is on its way back.
    const double seen = std::min({*running, m_bridge.listeningFor().value_or(*running),
                                  m_bridge.disconnectedFor(bundleID).value_or(*running)});
    return seen < kStartingSeconds ? AutomationError::wouldAsk : AutomationError::notPermitted;
}
