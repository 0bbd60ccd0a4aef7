#include "platform/linux/bridge/BridgeBrowserTabs.h"

#include "platform/linux/bridge/BridgeAutomationQuery.h"

#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"

#include <QThread>

using bridge::Message;
using Outcome = BrowserBridge::Exchange::Outcome;

BridgeBrowserTabs::BridgeBrowserTabs(BrowserBridge& bridge, const BrowserProcessInfo& processes,
                                     std::chrono::milliseconds timeout)
    : m_bridge(bridge), m_processes(processes), m_timeout(timeout) {}

void BridgeBrowserTabs::read(const QString& bundleID, Reply reply) {
    ask(bundleID, Message::request(0, bridge::Op::Read), std::move(reply));
}

void BridgeBrowserTabs::close(const QString& bundleID, std::optional<qint64> tabID, Reply reply) {
    ask(bundleID, Message::closeRequest(0, tabID), std::move(reply));
}

void BridgeBrowserTabs::open(const QString& bundleID, const QUrl& url, Reply reply) {
    const QString address = url.toString(QUrl::FullyEncoded);
    const bool web =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    if (!web || address.size() > bridge::kMaxUrlLength) {
        reply(TabReply::failed(AutomationError::noNumber));
        return;
    }
    ask(bundleID, Message::openRequest(0, address), std::move(reply));
}

void BridgeBrowserTabs::ask(const QString& bundleID, Message request, Reply reply) {
    Q_ASSERT(QThread::currentThread() == m_bridge.thread());
    // Safari and Arc have no Linux build; they never run here.
    if (!isBridgedBundleID(bundleID)) {
        reply(TabReply::failed(AutomationError::notRunning));
        return;
    }
    // A browser whose host went away a moment ago (the browser started again, the extension
    // reloaded) is on its way back: its new host connects within a second or two. That is no
    // missing extension to alert about, as the permission question also answers.
    const BrowserBridge& bridge = m_bridge;
    const BrowserProcessInfo& processes = m_processes;
    const auto missing = [&bridge, &processes, bundleID] {
        if (!processes.isRunning(bundleID))
            return TabReply::failed(AutomationError::notRunning);
        const std::optional<double> gone = bridge.disconnectedFor(bundleID);
        return TabReply::failed(gone && *gone < BridgeAutomationQuery::kStartingSeconds
                                    ? AutomationError::wouldAsk
                                    : AutomationError::notPermitted);
    };
    if (!m_bridge.isConnected(bundleID)) {
        reply(missing());
        return;
    }
    const bridge::Op op = request.op;
    m_bridge.exchange(
        bundleID, std::move(request), m_timeout,
        [reply = std::move(reply), missing, op](const BrowserBridge::Exchange& exchange) {
            switch (exchange.outcome) {
            case Outcome::NotConnected:
                reply(missing());
                return;
            case Outcome::Dropped:
                // The host went away under the request (the browser quitting, the
                // extension reloading): a plain failure, not a missing extension, which
                // would alert.
                reply(TabReply::failed(AutomationError::noNumber));
                return;
            case Outcome::TimedOut:
                reply(TabReply::failed(AutomationError::timedOut));
                return;
            case Outcome::Answered:
                break;
            }
            const Message& answer = exchange.answer;
            switch (op) {
            case bridge::Op::Read:
                if (!answer.tab || !answer.tab->focused) {
                    reply(TabReply::done());
                    return;
                }
                reply(TabReply::done(ActiveTab{answer.tab->url, answer.tab->index,
                                               answer.tab->count, answer.tab->tabID}));
                return;
            case bridge::Op::Close:
                reply(answer.closed ? TabReply::done()
                                    : TabReply::failed(AutomationError::noSuchObject));
                return;
            case bridge::Op::Open:
                reply(answer.opened ? TabReply::done()
                                    : TabReply::failed(AutomationError::noNumber));
                return;
            }
        });
}
