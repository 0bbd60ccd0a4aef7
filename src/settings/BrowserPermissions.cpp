#include "settings/BrowserPermissions.h"

#include "guard/BrowserScript.h"
#include "guard/Usage.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace {
const QString kTechnologyPreview = QStringLiteral("com.apple.SafariTechnologyPreview");
}

BrowserPermissions::BrowserPermissions(BrowserScript& script, Workspace& workspace,
                                       Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_script(script), m_workspace(workspace), m_scheduler(scheduler) {}

BrowserPermissions::~BrowserPermissions() = default;

std::optional<AutomationState> BrowserPermissions::state(const QString& bundleID) const {
    const auto it = m_states.constFind(bundleID);
    // No entry means that no answer has been stored yet, which is not the same as a stored
    // unknown, though controlFor offers allow for both.
    if (it == m_states.constEnd())
        return std::nullopt;
    return *it;
}

PermissionControl BrowserPermissions::control(const QString& bundleID) const {
    return controlFor(state(bundleID));
}

// Three cases lead to allow: no state yet, notAsked and unknown. A new AutomationState value would
// land there too unless it gets its own case.
PermissionControl BrowserPermissions::controlFor(std::optional<AutomationState> state) {
    if (!state)
        return PermissionControl::allow;
    switch (*state) {
    case AutomationState::granted:
        return PermissionControl::allowed;
    case AutomationState::denied:
        return PermissionControl::fix;
    case AutomationState::notRunning:
        return PermissionControl::open;
    case AutomationState::notAsked:
    case AutomationState::unknown:
        break;
    }
    return PermissionControl::allow;
}

QString BrowserPermissions::controlText(PermissionControl control, const QString& browserName) {
    switch (control) {
    case PermissionControl::allowed:
        return QStringLiteral("Allowed");
    case PermissionControl::fix:
        // Opens our help page on letting the browser in, as the popover's "Fix…" does.
        return QStringLiteral("Fix…");
    case PermissionControl::open:
        return QStringLiteral("Open ") + browserName;
    case PermissionControl::allow:
        break;
    }
    return QStringLiteral("Allow…");
}

void BrowserPermissions::start() {
    // Refreshing first spares the rows a wait of one full interval.
    refresh();
    // A second start() while polling refreshes once more but keeps the running timer, so polls do
    // not pile up.
    if (!m_timer)
        m_timer =
            m_scheduler.repeating(kPollInterval, 0, RunLoopMode::Common, [this] { refresh(); });
}

void BrowserPermissions::stop() {
    // Ends only the repetition. Queries already under way still deliver their answers, and these
    // are stored as usual.
    m_timer.reset();
}

void BrowserPermissions::refresh() {
    const QList<Browser> installed = Browser::installed(m_workspace);
    QList<Browser> shown;
    for (const Browser& b : installed)
        if (b.bundleID != kTechnologyPreview)
            shown.push_back(b);
    // Compared first so that listeners rebuild their rows only when the set of browsers changes,
    // not on each poll.
    if (shown != m_shown) {
        m_shown = shown;
        emit browsersChanged();
    }

    // The object may be gone when a reply arrives, so the reply goes through a QPointer. The
    // script is captured as a plain pointer and has to outlive the background work.
    QPointer<BrowserPermissions> self(this);
    BrowserScript* script = &m_script;
    // Goes over the installed list, not the shown one, so Safari Technology Preview is queried as
    // well although it has no row.
    for (const Browser& b : installed) {
        const QString id = b.bundleID;
        // A poll that has not answered is not doubled: a hung query holds one worker at most.
        if (m_polling.contains(id))
            continue;
        m_polling.insert(id);
        // Remembers the count at the start of the poll. If it was 0 and the user asks meanwhile,
        // the count becomes 1 and the reply of this poll is dropped.
        const int asks = m_asks.value(id);
        m_scheduler.runInBackground<AutomationState>(
            WorkPriority::Utility, [script, id] { return script->automationState(id, false); },
            [self, id, asks](AutomationState answer) {
                if (!self)
                    return;
                // Must come before the check below: a dropped answer would otherwise leave the
                // browser marked as polling, and it would never be polled again.
                self->m_polling.remove(id);
                // Started before an ask: the ask's answer is newer.
                if (self->m_asks.value(id) != asks)
                    return;
                self->store(id, answer);
            });
    }
}

// Takes a poll's answer and stays silent when nothing changed, so a steady state does not redraw
// the row every two seconds.
void BrowserPermissions::store(const QString& bundleID, AutomationState state) {
    const auto it = m_states.constFind(bundleID);
    if (it != m_states.constEnd() && *it == state)
        return;
    m_states.insert(bundleID, state);
    emit stateChanged(bundleID);
}

void BrowserPermissions::ask(const QString& bundleID) {
    const auto browser = Browser::find(bundleID);
    if (!browser)
        return;
    // Raised before the query starts, which outdates polls and earlier asks still under way. An
    // ask does not look at m_polling, so it can run beside a poll.
    const int asks = ++m_asks[bundleID];
    QPointer<BrowserPermissions> self(this);
    BrowserScript* script = &m_script;
    const QString name = browser->name;
    m_scheduler.runInBackground<AutomationState>(
        WorkPriority::UserInitiated,
        [script, bundleID] { return script->automationState(bundleID, true); },
        [self, script, bundleID, name, asks](AutomationState answer) {
            // Comes before the check for a living object and a current ask, so an overtaken ask
            // still reports. Only a clear yes or no is reported.
            if (answer == AutomationState::granted || answer == AutomationState::denied)
                trackOnce(QStringLiteral("browser_access"), QStringLiteral("browser_") + bundleID,
                          {{QStringLiteral("browser"), name},
                           {QStringLiteral("granted"), answer == AutomationState::granted}});
            // There is no consent prompt here: a running browser that cannot be seen needs our
            // extension, and the help page tells how to add it.
            if (answer != AutomationState::granted && answer != AutomationState::notRunning)
                script->openAutomationSettings();
            // With two asks under way, counted 1 and 2, only the reply of number 2 passes here.
            if (!self || self->m_asks.value(bundleID) != asks)
                return;
            // Written directly and not through store(), so stateChanged goes out even when the
            // answer equals the old state.
            self->m_states.insert(bundleID, answer);
            emit self->stateChanged(bundleID);
        });
}

void BrowserPermissions::open(const QString& bundleID) {
    if (!m_workspace.isInstalled(bundleID))
        return;
    const std::optional<RunningApp> front = m_workspace.frontmost();
    const bool oursInFront = front && front->pid == m_workspace.ownPid();
    if (!m_workspace.launch(bundleID)) {
        // It did not start: the ask finds it not running, and the row offers to open it again.
        m_scheduler.after(kAskAfterLaunch, this, [this, bundleID] { ask(bundleID); });
        return;
    }
    if (oursInFront)
        watchFront(bundleID);
    waitForLaunch(bundleID, 0);
}

void BrowserPermissions::setInputWatch(const Clock* clock, const IdleTime* idle) {
    m_clock = clock;
    m_idle = idle;
}

void BrowserPermissions::watchFront(const QString& bundleID) {
    // A window manager puts a new window in front and nothing lets us start a program behind
    // us, so when the browser comes to the front we take the front back: the first time, and
    // again when it comes forward by itself (no input of the user's since we took it back, as
    // a browser brings its window forward once it is ready). A user who went to another
    // program meanwhile, or into the browser, keeps it.
    disconnect(m_frontWatch);
    m_tookBackAt.reset();
    const int launch = ++m_launches;
    m_frontWatch = connect(&m_workspace, &Workspace::appActivated, this,
                           [this, bundleID](const std::optional<RunningApp>& app) {
                               if (!app || app->pid == m_workspace.ownPid())
                                   return;
                               bool byItself = !m_tookBackAt;
                               if (m_tookBackAt && m_clock && m_idle) {
                                   const double since = m_clock->uptime() - *m_tookBackAt;
                                   byItself = m_idle->secondsSinceLastInput() + 0.1 >= since;
                               }
                               if (app->bundleID != bundleID || !byItself) {
                                   disconnect(m_frontWatch);
                                   return;
                               }
                               if (m_clock)
                                   m_tookBackAt = m_clock->uptime();
                               else
                                   disconnect(m_frontWatch);
                               emit launchedInFront(bundleID);
                           });
    m_scheduler.after(kLaunchWaitLimit, this, [this, launch] {
        if (launch == m_launches)
            disconnect(m_frontWatch);
    });
}

// Looks once, then calls itself again after a delay. `waited` adds up only the delays, not the
// time the queries take: it runs 0, 0.5, 1.0 and so on to 10.0, which makes at most 21 looks.
void BrowserPermissions::waitForLaunch(const QString& bundleID, double waited) {
    // A started program is not yet a running browser: look until its process is up.
    QPointer<BrowserPermissions> self(this);
    BrowserScript* script = &m_script;
    m_scheduler.runInBackground<AutomationState>(
        WorkPriority::UserInitiated,
        [script, bundleID] { return script->automationState(bundleID, false); },
        [self, bundleID, waited](AutomationState answer) {
            if (!self)
                return;
            // A running browser and a used-up wait take the same way out. After the limit the ask
            // simply records the state it finds.
            if (answer != AutomationState::notRunning || waited >= kLaunchWaitLimit) {
                self->m_scheduler.after(kAskAfterLaunch, self,
                                        [self, bundleID] { self->ask(bundleID); });
                return;
            }
            self->m_scheduler.after(kLaunchCheckInterval, self, [self, bundleID, waited] {
                self->waitForLaunch(bundleID, waited + kLaunchCheckInterval);
            });
        });
}

void BrowserPermissions::fix() {
    m_script.openAutomationSettings();
}

// Decides by the state at the moment of the click, which may be newer than what the row showed
// when the user aimed at it.
void BrowserPermissions::act(const QString& bundleID) {
    switch (control(bundleID)) {
    case PermissionControl::allowed:
        return;
    case PermissionControl::fix:
        fix();
        return;
    case PermissionControl::open:
        open(bundleID);
        return;
    case PermissionControl::allow:
        ask(bundleID);
        return;
    }
}
