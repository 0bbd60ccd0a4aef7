#pragma once

#include "platform/BrowserTabs.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <chrono>

class BrowserBridge;
class BrowserProcessInfo;

// The browsers' tabs through our extension: each request goes over the bridge to the
// browser's host. The same for every browser of the table; those without a Linux build
// answer `notRunning`.
//
//   timedOut      the extension did not answer within `timeout`
//   notPermitted  the browser runs on this desktop without our extension connected
//   notRunning    it does not run here
//   noSuchObject  there is no tab to close (or the one read is no longer the active one)
//   noNumber      its host went away under the request, or an open failed
//
// A read of a window that is not focused while the browser is in front is no read of its
// front window: the focus is in a window the extension cannot see (a private window, an
// app window), and the tab it names lies behind. It answers "no window", so that the cat
// never closes a tab the user is not looking at.
class BridgeBrowserTabs : public BrowserTabs {
public:
    static constexpr std::chrono::milliseconds kTimeout{1500};

    BridgeBrowserTabs(BrowserBridge& bridge, const BrowserProcessInfo& processes,
                      std::chrono::milliseconds timeout = kTimeout);

    void read(const QString& bundleID, Reply reply) override;
    void close(const QString& bundleID, std::optional<qint64> tabID, Reply reply) override;
    void open(const QString& bundleID, const QUrl& url, Reply reply) override;

private:
    // Sends the request and turns the bridge's outcome into a reply.
    void ask(const QString& bundleID, bridge::Message request, Reply reply);

    BrowserBridge& m_bridge;
    const BrowserProcessInfo& m_processes;
    std::chrono::milliseconds m_timeout;
};
