#include "guard/BrowserScript.h"

#include "model/SiteRule.h"
#include "platform/AutomationQuery.h"
#include "platform/BrowserTabs.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

#include <algorithm>

namespace {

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

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

BrowserScript::BrowserScript(BrowserTabs& tabs, AutomationQuery& automation, Workspace& workspace,
                             const Clock& clock)
    : m_tabs(tabs), m_automation(automation), m_workspace(workspace), m_clock(clock),
      m_settingsAddress(QString::fromUtf8(kAutomationSettingsAddress)) {}

BrowserScript::~BrowserScript() = default;

void BrowserScript::book(const QString& bundleID, AutomationError outcome) {
    m_lastError.insert(bundleID, outcome);
    // A success leaves the cool-down entry: it simply lies in the past once its time is up.
    if (outcome == AutomationError::timedOut)
        m_cooldownUntil.insert(bundleID, m_clock.wallTime() + kCooldown);
}

void BrowserScript::readActiveTab(const Browser& browser, TabRead done) {
    const QString id = browser.bundleID;
    const std::weak_ptr<bool> alive = m_alive;
    m_tabs.read(id, [this, alive, id, done = std::move(done)](const TabReply& reply) {
        if (alive.expired())
            return;
        book(id, reply.error);
        done(reply.ok() && reply.tab ? tabInfo(*reply.tab) : std::nullopt);
    });
}

void BrowserScript::closeActiveTab(const Browser& browser, const TabInfo& tab,
                                   std::function<void(bool)> done) {
    const QString id = browser.bundleID;
    const std::weak_ptr<bool> alive = m_alive;
    m_tabs.close(id, tab.id, [this, alive, id, done = std::move(done)](const TabReply& reply) {
        if (alive.expired())
            return;
        book(id, reply.error);
        done(reply.ok());
    });
}

void BrowserScript::openInBrowser(const QString& bundleID, const QUrl& url) {
    if (!isWebAddress(url))
        return;
    const std::weak_ptr<bool> alive = m_alive;
    Workspace* workspace = &m_workspace;
    m_tabs.open(bundleID, url, [alive, workspace, bundleID, url](const TabReply& reply) {
        // Only a browser we cannot reach is started anew: one that took long to answer may
        // well have opened the page already.
        const bool unreachable = reply.error == AutomationError::notPermitted ||
                                 reply.error == AutomationError::wouldAsk ||
                                 reply.error == AutomationError::notRunning;
        if (alive.expired() || !unreachable)
            return;
        if (workspace->isInstalled(bundleID))
            workspace->openUrl(url, bundleID);
    });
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

std::optional<TabInfo> BrowserScript::tabInfo(const ActiveTab& tab) {
    // Read as the browser wrote it; "missing value" and other non-addresses are no tab.
    const std::optional<QUrl> url = parseAddress(trimSpacesAndTabs(tab.url).toString());
    if (!url)
        return std::nullopt;
    return TabInfo{*url, std::max<qint64>(tab.index, 1), std::max<qint64>(tab.count, 1), tab.id};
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
