#include "platform/linux/bridge/BridgeScriptRunner.h"

#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"

#include <QThread>

BridgeScriptRunner::BridgeScriptRunner(BrowserBridge& bridge, const BrowserProcessInfo& processes,
                                       ScriptCatalogue accepted, std::chrono::milliseconds timeout)
    : m_bridge(bridge), m_accepted(std::move(accepted)), m_processes(processes),
      m_timeout(timeout) {}

std::optional<BridgeScriptRunner::Accepted>
BridgeScriptRunner::recognize(const ScriptCatalogue& accepted, const QString& source) {
    const auto it = accepted.constFind(source);
    if (it == accepted.constEnd())
        return std::nullopt;
    return *it;
}

ScriptResult BridgeScriptRunner::run(const QString& source) {
    Q_ASSERT(QThread::currentThread() == m_bridge.thread());
    const auto accepted = recognize(m_accepted, source);
    if (!accepted)
        return ScriptResult::failure(AutomationError::refused);

    // Arc has no Linux build and "System Events" is a Mac's; neither ever runs here.
    if (accepted->kind == Command::Activate || accepted->kind == Command::Keystroke ||
        !isBridgedBundleID(accepted->bundleID))
        return ScriptResult::failure(AutomationError::notRunning);

    const QString& bundleID = accepted->bundleID;
    const auto missing = [&] {
        return ScriptResult::failure(m_processes.isRunning(bundleID) ? AutomationError::notPermitted
                                                                     : AutomationError::notRunning);
    };
    if (!m_bridge.isConnected(bundleID))
        return missing();

    const bridge::Op op = accepted->kind == Command::Read ? bridge::Op::Read : bridge::Op::Close;
    const auto exchange = m_bridge.exchange(bundleID, op, m_timeout);
    switch (exchange.outcome) {
    case BrowserBridge::Exchange::Outcome::NotConnected:
        return missing();
    case BrowserBridge::Exchange::Outcome::Dropped:
        // The host went away under the read (the browser quitting, the extension
        // reloading): a plain failure, not a missing extension, which would alert.
        return ScriptResult::failure(std::nullopt);
    case BrowserBridge::Exchange::Outcome::TimedOut:
        return ScriptResult::failure(AutomationError::timedOut);
    case BrowserBridge::Exchange::Outcome::Answered:
        break;
    }
    if (op == bridge::Op::Close)
        return exchange.answer.closed ? ScriptResult::success(QString())
                                      : ScriptResult::failure(AutomationError::noSuchObject);
    // The read script's reply: address, index and count on three lines; "" for no window.
    // A window that is not focused while the browser is in front is not its front window:
    // the focus is in one the extension cannot see (a private window, an app window), and
    // the tab it names lies behind. Reading it would let the cat close a tab the user is
    // not looking at.
    const auto& tab = exchange.answer.tab;
    if (!tab || !tab->focused)
        return ScriptResult::success(QString());
    return ScriptResult::success(tab->url + u'\n' + QString::number(tab->index) + u'\n' +
                                 QString::number(tab->count));
}
