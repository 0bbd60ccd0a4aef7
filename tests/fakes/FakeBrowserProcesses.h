#pragma once

#include "platform/linux/bridge/BrowserProcesses.h"

#include <map>
#include <mutex>
#include <optional>

// Which browsers run, set by hand, and which of them started which native host. Safe from
// any thread.
class FakeBrowserProcesses : public BrowserProcessInfo {
public:
    std::optional<double> runningFor(const QString& bundleID) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_running.find(bundleID);
        if (it == m_running.end())
            return std::nullopt;
        return it->second;
    }
    void set(const QString& bundleID, std::optional<double> runningFor) {
        std::lock_guard lock(m_mutex);
        if (runningFor)
            m_running[bundleID] = *runningFor;
        else
            m_running.erase(bundleID);
    }
    // A host not set here counts as started by a browser whose pid is the host's own.
    std::optional<qint64> browserOfHost(qint64 hostPid, const QString&) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_hosts.find(hostPid);
        return it == m_hosts.end() ? std::optional(hostPid) : it->second;
    }
    void setBrowserOfHost(qint64 hostPid, std::optional<qint64> browserPid) {
        std::lock_guard lock(m_mutex);
        m_hosts[hostPid] = browserPid;
    }

private:
    mutable std::mutex m_mutex;
    std::map<QString, double> m_running;
    std::map<qint64, std::optional<qint64>> m_hosts;
};
