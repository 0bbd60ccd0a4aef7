#include "guard/DriftWatcher.h"

#include "guard/BrowserScript.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "guard/Usage.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QLoggingCategory>
#include <QPointer>

// Off unless asked for (QT_LOGGING_RULES="brisko.guard.debug=true"): when a page under a
// rule is reported and when its tab is closed, for timing the guard from outside. Never an
// address.
Q_LOGGING_CATEGORY(lcGuard, "brisko.guard", QtWarningMsg)

DriftWatcher::DriftWatcher(DeskSettings& settings, DeskStats& stats, FocusSession& focus,
                           BrowserScript& script, ScreenGeometry& geometry, Workspace& workspace,
                           Scheduler& scheduler, const Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_stats(stats), m_focus(focus), m_script(script),
      m_geometry(geometry), m_workspace(workspace), m_scheduler(scheduler), m_clock(clock) {}

DriftWatcher::~DriftWatcher() = default;

GuardStatus DriftWatcher::status() const {
    if (!m_settings.guardOn())
        return GuardStatus::off;
    if (m_focus.isActive())
        return GuardStatus::focus;
    return GuardStatus::guarding;
}

bool DriftWatcher::isGuarding() const {
    return status() != GuardStatus::off;
}

void DriftWatcher::start() {
    if (m_timer)
        return;
    // Default mode: the poll holds back while a menu or the permission alert is up.
    QPointer<DriftWatcher> self(this);
    m_timer = m_scheduler.repeating(kPollInterval, kPollTolerance, RunLoopMode::Default, [self] {
        if (self)
            self->tick();
    });
    connect(&m_workspace, &Workspace::appActivated, this,
            [this] { m_scheduler.after(kActivationDelay, this, [this] { tick(); }); });
}

void DriftWatcher::tick() {
    // The permission alert runs modally inside a poll, and timers, activations and answers
    // keep arriving meanwhile, as they do while the browser is asked; a second poll then
    // would alert twice or undo the first's work.
    if (m_polling)
        return;
    m_polling = true;
    poll();
}

void DriftWatcher::finishPoll() {
    m_polling = false;
}

void DriftWatcher::poll() {
    const std::optional<RunningApp> front = m_workspace.frontmost();
    const bool guarding = isGuarding();
    // The user is in our own windows.
    if (front && front->pid == m_workspace.ownPid() && guarding)
        return finishPoll();
    if (!guarding) {
        clear(false);
        return finishPoll();
    }
    const std::optional<Browser> browser = front ? Browser::find(front->bundleID) : std::nullopt;
    if (!browser) {
        clear(true);
        return finishPoll();
    }
    const QString& id = browser->bundleID;

    // A browser that just hung is left alone, and so is its drift.
    if (const std::optional<double> until = m_script.cooldownUntil(id);
        until && *until > m_clock.wallTime())
        return finishPoll();

    switch (automationState(*browser)) {
    case AutomationState::denied:
        if (!m_reportedDenied.contains(id)) {
            m_reportedDenied.insert(id);
            if (onPermissionProblem)
                onPermissionProblem(*browser);
        }
        clear(false);
        return finishPoll();
    case AutomationState::notAsked:
    case AutomationState::notRunning:
        clear(false);
        return finishPoll();
    case AutomationState::granted:
    case AutomationState::unknown:
        break;
    }

    QPointer<DriftWatcher> self(this);
    const qint64 pid = front->pid;
    const qint64 closesBefore = m_closes;
    m_script.readActiveTab(
        *browser, [self, browser = *browser, pid, closesBefore](const std::optional<TabInfo>& tab) {
            if (!self)
                return;
            // A close at the swat ended meanwhile: this read may show the tab it closed.
            if (self->m_closes == closesBefore)
                self->pollRead(browser, pid, tab);
            self->finishPoll();
        });
}

void DriftWatcher::pollRead(const Browser& browser, qint64 pid, const std::optional<TabInfo>& tab) {
    const QString& id = browser.bundleID;
    // The switch may have been turned off while the browser answered.
    if (!isGuarding()) {
        clear(false);
        return;
    }
    if (!tab) {
        if (m_script.lastError(id) == AutomationError::notPermitted) {
            // The next polls report the denial.
            m_permissions.insert(id, {AutomationState::denied, m_clock.uptime()});
            clear(false);
            return;
        }
        // Not reset by the clear: every further failure clears again.
        ++m_readFailures;
        if (m_readFailures >= kFailuresBeforeClear)
            clear(false);
        return;
    }
    m_readFailures = 0;
    m_reportedDenied.remove(id);

    const std::optional<SiteRule> rule = evaluate(*tab);
    if (!rule) {
        clear(true);
        return;
    }

    Drift drift{browser, pid, *tab, rule->name, rule->id, rule->scope, {}, {}};
    drift.window = m_geometry.frontWindowFrame(pid);
    if (drift.window)
        drift.tabPoint = ScreenGeometry::tabPoint(browser.flavor, *tab, *drift.window);

    // Same page in the same browser: refresh the target and the rule quietly while the
    // cat is busy with it.
    const bool samePage =
        m_current && m_current->tab.url == drift.tab.url && m_current->browser == drift.browser;
    m_current = drift;
    if (samePage)
        return;
    qCDebug(lcGuard, "drift: %s in %s", qPrintable(rule->name), qPrintable(browser.bundleID));
    if (onDrift)
        onDrift(drift);
}

std::optional<SiteRule> DriftWatcher::evaluate(const TabInfo& tab) const {
    // A focus rule the user let through for this session leaves the page to the always
    // rules.
    return m_settings.matchingRule(tab.url, status() == GuardStatus::focus, m_focus.allowedRules());
}

AutomationState DriftWatcher::automationState(const Browser& browser) {
    const QString& id = browser.bundleID;
    // Ages on the monotonic clock, so that a wall clock set back cannot keep a stale
    // answer alive.
    const double now = m_clock.uptime();
    if (const auto it = m_permissions.constFind(id); it != m_permissions.constEnd()) {
        if (it->state == AutomationState::granted || now - it->at < kPermissionCacheAge)
            return it->state;
    }
    const AutomationState state = m_script.automationState(id, false);
    m_permissions.insert(id, {state, now});
    if (state != AutomationState::notAsked)
        return state;
    if (!m_asking.contains(id)) {
        m_asking.insert(id);
        askInBackground(browser);
    }
    return AutomationState::notAsked;
}

void DriftWatcher::askInBackground(const Browser& browser) {
    QPointer<DriftWatcher> self(this);
    BrowserScript& script = m_script;
    const QString id = browser.bundleID;
    m_scheduler.runInBackground<AutomationState>(
        WorkPriority::UserInitiated,
        // Waits for the user's answer to the system prompt.
        [&script, id] { return script.automationState(id, true); },
        [self, browser](AutomationState answer) {
            if (answer == AutomationState::granted || answer == AutomationState::denied)
                trackOnce(QStringLiteral("browser_access"),
                          QStringLiteral("browser_") + browser.bundleID,
                          {{QStringLiteral("browser"), browser.name},
                           {QStringLiteral("granted"), answer == AutomationState::granted}});
            if (!self)
                return;
            self->m_asking.remove(browser.bundleID);
            self->m_permissions.insert(browser.bundleID, {answer, self->m_clock.uptime()});
            self->tick();
        });
}

void DriftWatcher::closeIfStillDrifting(const Drift& drift, std::function<void(bool)> done) {
    const auto answer = [done](bool closed) {
        if (done)
            done(closed);
    };
    if (!isGuarding()) {
        clear(false);
        return answer(false);
    }
    QPointer<DriftWatcher> self(this);
    m_script.readActiveTab(drift.browser,
                           [self, drift, answer](const std::optional<TabInfo>& fresh) {
                               if (!self)
                                   return answer(false);
                               // Turned off while the browser answered, or the page is gone.
                               if (!self->isGuarding() || !fresh) {
                                   self->clear(false);
                                   return answer(false);
                               }
                               const std::optional<SiteRule> rule = self->evaluate(*fresh);
                               if (!rule) {
                                   self->clear(false);
                                   return answer(false);
                               }
                               // Exactly the tab that was read: one the user has switched to
                               // meanwhile stays.
                               self->m_script.closeActiveTab(drift.browser, *fresh,
                                                             [self, drift, fresh = *fresh,
                                                              rule = *rule, answer](bool closed) {
                                                                 // A failed close leaves everything
                                                                 // as it was; the cat decides what
                                                                 // comes next.
                                                                 if (!self || !closed)
                                                                     return answer(false);
                                                                 self->closed(drift, fresh, rule);
                                                                 answer(true);
                                                             });
                           });
}

void DriftWatcher::closed(const Drift& drift, const TabInfo& fresh, const SiteRule& rule) {
    ++m_closes;
    qCDebug(lcGuard, "closed: %s in %s", qPrintable(rule.name), qPrintable(drift.browser.bundleID));
    m_stats.recordTabClosed();
    const UsageProperties list{{QStringLiteral("list"), scopeText(rule.scope)}};
    trackOnce(QStringLiteral("first_tab_closed"), std::nullopt, list);
    track(QStringLiteral("tab_closed"), list);
    // Closed, not cleared: no onClear for this drift.
    m_current.reset();

    Drift closedDrift = drift;
    closedDrift.tab = fresh;
    closedDrift.ruleName = rule.name;
    closedDrift.ruleID = rule.id;
    closedDrift.scope = rule.scope;
    if (onClosed)
        onClosed(closedDrift);
    m_scheduler.after(kAfterCloseDelay, this, [this] { tick(); });
}

void DriftWatcher::clear(bool userMovedAway) {
    if (!m_current)
        return;
    m_current.reset();
    if (onClear)
        onClear(userMovedAway);
}
