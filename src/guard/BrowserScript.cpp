/*
 * Builds script texts for each browser flavor, runs them and turns the outcome into tabs, states
 * and per-browser records. Reading and closing both go through run(), which adds the time-out
 * wrapper and books the result under the bundle identifier; a read's reply then passes to
 * parseReply(). The cool-down is only recorded here: no method checks it before running a script,
 * so that is up to the caller. The permission query bypasses run() and leaves the records alone.
 */
#include "guard/BrowserScript.h"

#include "model/SiteRule.h"
#include "platform/Clock.h"
#include "platform/ScriptRunner.h"
#include "platform/Workspace.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Replaces every BUNDLE in the template, so that capitalized word may stand only where the
// identifier belongs.
QString forBundle(const char* lines, const QString& bundleID) {
    return QString::fromUtf8(lines).replace(QStringLiteral("BUNDLE"), bundleID);
}

bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs: a stray line break stays and spoils the address.
QStringView trimSpacesAndTabs(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

// The four services are kept by reference and must outlive this object.
BrowserScript::BrowserScript(ScriptRunner& runner, AutomationQuery& automation,
                             Workspace& workspace, const Clock& clock)
    : m_runner(runner), m_automation(automation), m_workspace(workspace), m_clock(clock),
      m_settingsAddress(QString::fromUtf8(kAutomationSettingsAddress)) {}

std::optional<QString> BrowserScript::run(const QString& source, const QString& bundleID) {
    const ScriptResult result = m_runner.run(wrapped(source));
    switch (result.status) {
    case ScriptResult::Status::NotCreated:
        // A script that could not be created books nothing: the last error and the cool-down keep
        // their earlier values.
        return std::nullopt;
    case ScriptResult::Status::Failed: {
        const AutomationError number = result.errorNumber.value_or(AutomationError::noNumber);
        m_lastError.insert(bundleID, number);
        // Only a time-out starts a cool-down: one booked at wall time 1000 runs until 1015. Other
        // failures leave an earlier entry as it is.
        if (number == AutomationError::timedOut)
            m_cooldownUntil.insert(bundleID, m_clock.wallTime() + kCooldown);
        return std::nullopt;
    }
    case ScriptResult::Status::Succeeded:
        // The cool-down entry stays; it simply lies in the past once its time is up.
        m_lastError.insert(bundleID, AutomationError::none);
        return result.text;
    }
    return std::nullopt;
}

std::optional<TabInfo> BrowserScript::readActiveTab(const Browser& browser) {
    const std::optional<QString> reply = run(readScript(browser), browser.bundleID);
    if (!reply)
        return std::nullopt;
    // An empty reply from a browser without windows also ends as no tab, but run() has booked it
    // as a success, so lastError() holds `none`.
    return parseReply(*reply);
}

bool BrowserScript::closeActiveTab(const QString& bundleID, Browser::Flavor flavor) {
    // The optional is tested, not its text, so a close that returns empty text still counts as
    // done.
    if (run(closeScript(bundleID, flavor), bundleID))
        return true;
    if (flavor != Browser::Flavor::arc)
        return false;

    // Command-W goes to whatever is in front, so send it only once Arc is.
    if (!run(activateScript(bundleID), bundleID))
        return false;
    // Asked after the activation, because a script that succeeded does not prove that Arc reached
    // the front; with another program there, no key is sent.
    const std::optional<RunningApp> front = m_workspace.frontmost();
    if (!front || front->bundleID != bundleID)
        return false;
    // The keystroke addresses System Events, yet its outcome is booked under Arc's identifier,
    // over what the activation left there.
    return run(keystrokeScript(), bundleID).has_value();
}

AutomationState BrowserScript::automationState(const QString& bundleID, bool ask) const {
    return stateForCode(m_automation.query(bundleID, ask));
}

void BrowserScript::openAutomationSettings() {
    const QUrl url(m_settingsAddress, QUrl::StrictMode);
    if (m_settingsAddress.isEmpty() || !url.isValid())
        return;
    m_workspace.openUrl(url);
}

std::optional<AutomationError> BrowserScript::lastError(const QString& bundleID) const {
    const auto it = m_lastError.constFind(bundleID);
    if (it == m_lastError.constEnd())
        return std::nullopt;
    return *it;
}

// The time returned may already have passed, as entries are never removed; compare it with the
// clock.
std::optional<double> BrowserScript::cooldownUntil(const QString& bundleID) const {
    const auto it = m_cooldownUntil.constFind(bundleID);
    if (it == m_cooldownUntil.constEnd())
        return std::nullopt;
    return *it;
}

QString BrowserScript::wrapped(const QString& source) {
    // The seconds are written into the text, so a change of kTimeout has to be repeated here.
    return QStringLiteral("with timeout of 1.5 seconds\n") + source +
           QStringLiteral("\nend timeout");
}

QString BrowserScript::readScript(const Browser& browser) {
    static const char safari[] =
        "tell application id \"BUNDLE\"\n"
        "  if (count of windows) is 0 then return \"\"\n"
        "  set w to front window\n"
        "  set t to current tab of w\n"
        "  return (URL of t) & linefeed & ((index of t) as text) & linefeed & "
        "((count of tabs of w) as text)\n"
        "end tell";
    // Not every Chromium browser answers the tab index; then it stays 1.
    static const char chromium[] = "tell application id \"BUNDLE\"\n"
                                   "  if (count of windows) is 0 then return \"\"\n"
                                   "  set w to front window\n"
                                   "  set t to active tab of w\n"
                                   "  set i to 1\n"
                                   "  try\n"
                                   "    set i to active tab index of w\n"
                                   "  end try\n"
                                   "  return (URL of t) & linefeed & (i as text) & linefeed & "
                                   "((count of tabs of w) as text)\n"
                                   "end tell";
    // Arc reads with the Chromium text. Both texts answer address, index and count on separate
    // lines, the order parseReply() expects.
    return forBundle(browser.flavor == Browser::Flavor::safari ? safari : chromium,
                     browser.bundleID);
}

QString BrowserScript::closeScript(const QString& bundleID, Browser::Flavor flavor) {
    if (flavor == Browser::Flavor::safari)
        return forBundle("tell application id \"BUNDLE\" to close current tab of front window",
                         bundleID);
    return forBundle("tell application id \"BUNDLE\" to close active tab of front window",
                     bundleID);
}

QString BrowserScript::activateScript(const QString& bundleID) {
    return forBundle("tell application id \"BUNDLE\" to activate", bundleID);
}

QString BrowserScript::keystrokeScript() {
    return QStringLiteral(
        "tell application \"System Events\" to keystroke \"w\" using command down");
}

std::optional<TabInfo> BrowserScript::parseReply(const QString& reply) {
    if (reply.isEmpty())
        return std::nullopt;
    // Empty pieces count: "url\n\n5" has no index but a count of 5.
    const QStringList pieces = reply.split(u'\n', Qt::KeepEmptyParts);

    // Read as the browser wrote it; "missing value" and other non-addresses are no tab.
    const std::optional<QUrl> url = parseAddress(trimSpacesAndTabs(pieces.at(0)).toString());
    if (!url)
        return std::nullopt;

    // A missing or unreadable piece counts as 1, and the lower bound of 1 below lifts zero and
    // negatives: "url\n0\n7" becomes tab 1 of 7, "url" alone tab 1 of 1.
    const auto number = [&](qsizetype i) -> qint64 {
        if (i >= pieces.size())
            return 1;
        return parseInteger(pieces.at(i)).value_or(1);
    };
    TabInfo tab;
    tab.url = *url;
    tab.tabIndex = std::max<qint64>(number(1), 1);
    tab.tabCount = std::max<qint64>(number(2), 1);
    return tab;
}

std::optional<qint64> BrowserScript::parseInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate downwards: the negative range is one larger than the positive one.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checks before multiplying that the next step stays in range. With value at
        // -922337203685477580 a digit 8 passes and lands exactly on the minimum, while 9 makes the
        // limit -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is refused without a
        // sign but accepted with a minus.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

AutomationState BrowserScript::stateForCode(AutomationError code) {
    switch (code) {
    case AutomationError::none:
        return AutomationState::granted;
    case AutomationError::notPermitted:
        return AutomationState::denied;
    case AutomationError::wouldAsk:
        return AutomationState::notAsked;
    case AutomationError::notRunning:
        return AutomationState::notRunning;
    // Time-outs, failures without a number and other codes say nothing about the permission.
    default:
        return AutomationState::unknown;
    }
}
