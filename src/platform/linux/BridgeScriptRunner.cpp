#include "platform/linux/BridgeScriptRunner.h"

#include "guard/Browser.h"
#include "guard/BrowserScript.h"
#include "platform/linux/BrowserBridge.h"
#include "platform/linux/BrowserProcesses.h"

#include <QThread>

namespace {

// Every text BrowserScript can hand us, built by BrowserScript itself, so that the two
// can never drift apart.
const QHash<QString, BridgeScriptRunner::Accepted>& acceptedTexts() {
    using Command = BridgeScriptRunner::Command;
    static const QHash<QString, BridgeScriptRunner::Accepted> table = [] {
        QHash<QString, BridgeScriptRunner::Accepted> texts;
        for (const Browser& browser : Browser::all()) {
            texts.insert(BrowserScript::wrapped(BrowserScript::readScript(browser)),
                         {browser.bundleID, Command::Read});
            texts.insert(BrowserScript::wrapped(
                             BrowserScript::closeScript(browser.bundleID, browser.flavor)),
                         {browser.bundleID, Command::Close});
            if (browser.flavor == Browser::Flavor::arc)
                texts.insert(
                    BrowserScript::wrapped(BrowserScript::activateScript(browser.bundleID)),
                    {browser.bundleID, Command::Activate});
        }
        texts.insert(BrowserScript::wrapped(BrowserScript::keystrokeScript()),
                     {QString(), Command::Keystroke});
        return texts;
    }();
    return table;
}

} // namespace

BridgeScriptRunner::BridgeScriptRunner(BrowserBridge& bridge, const BrowserProcessInfo& processes,
                                       std::chrono::milliseconds timeout)
    : m_bridge(bridge), m_processes(processes), m_timeout(timeout) {}

std::optional<BridgeScriptRunner::Accepted> BridgeScriptRunner::recognize(const QString& source) {
    const auto& texts = acceptedTexts();
    const auto it = texts.constFind(source);
    if (it == texts.constEnd())
        return std::nullopt;
    return *it;
}

ScriptResult BridgeScriptRunner::run(const QString& source) {
    Q_ASSERT(QThread::currentThread() == m_bridge.thread());
    const auto accepted = recognize(source);
    if (!accepted)
        return ScriptResult::failure(AutomationError::refused);

    // Arc has no Linux build and "System Events" is a Mac's; neither ever runs here.
    if (accepted->command == Command::Activate || accepted->command == Command::Keystroke ||
        !isBridgedBundleID(accepted->bundleID))
        return ScriptResult::failure(AutomationError::notRunning);

    const QString& bundleID = accepted->bundleID;
    const auto missing = [&] {
        return ScriptResult::failure(m_processes.isRunning(bundleID) ? AutomationError::notPermitted
                                                                     : AutomationError::notRunning);
    };
    if (!m_bridge.isConnected(bundleID))
        return missing();

    const bridge::Op op = accepted->command == Command::Read ? bridge::Op::Read : bridge::Op::Close;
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
