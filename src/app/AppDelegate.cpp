/*
 * Connects the guard's parts at launch and passes events between them. The watcher's reports go to
 * the cat, a toast or the permission alert, while call and focus changes reach the cat and the
 * status item. The delegate owns the cat and the watcher but borrows its services, which must
 * outlive it. Status item and windows are optional callbacks; createStatusItem has to be set
 * before applicationDidFinishLaunching, which calls it once. The hooks lead the other way, from
 * the windows back into the delegate.
 */
#include "app/AppDelegate.h"

#include "cat/CatController.h"
#include "guard/AppUpdater.h"
#include "guard/BrowserScript.h"
#include "guard/ContextWatch.h"
#include "guard/DeskCore.h"
#include "guard/DriftWatcher.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "guard/Usage.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {
constexpr double kWelcomeDelay = 2.0;
constexpr double kPracticeDelay = 0.4;
constexpr double kToastBelowWindowTop = 70.0;
// Holds for a cat of size 320; toastFor scales it with the size set.
constexpr double kToastAboveCat = 230.0;
} // namespace

// The updater entry is a function, so startUpdater runs when that entry is called, not here. Its
// lambda refers to core, which must outlive the returned Services.
AppDelegate::Services AppDelegate::Services::from(DeskCore& core) {
    const PlatformServices& p = core.platform();
    return {
        core.settings(),
        core.stats(),
        core.focus(),
        core.script(),
        core.geometry(),
        core.camera(),
        *p.workspace,
        *p.scheduler,
        *p.clock,
        *p.appWindows,
        [&core]() -> AppUpdater& { return core.startUpdater(); },
        {},
    };
}

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // The default is the blocking dialog; a replacement must keep its result, where 0 means that
    // the user chose to open the settings.
    runAlert = [this](const AutomationAlertText& text) { return runAlertDialog(text); };
}

AppDelegate::~AppDelegate() {
    // The cat holds the watcher weakly; let it go first.
    m_cat.reset();
    m_watcher.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // A second launch would replace the cat and the watcher and connect everything again.
    if (m_launched)
        return;
    m_launched = true;
    // Some of the callbacks below are stored in services that can outlive this object. The
    // QPointer reads null once the delegate is gone, so they then do nothing.
    QPointer<AppDelegate> self(this);
    DeskSettings& settings = m_services.settings;

    trackOnce(QStringLiteral("app_installed"));

    if (m_services.makeCat)
        m_cat = m_services.makeCat();

    m_watcher = std::make_unique<DriftWatcher>(
        settings, m_services.stats, m_services.focus, m_services.script, m_services.geometry,
        m_services.workspace, m_services.scheduler, m_services.clock);

    if (m_cat)
        m_cat->setWatcher(m_watcher.get());

    m_watcher->onDrift = [self](const Drift& drift) {
        if (self && self->m_cat)
            self->m_cat->chase(drift, false);
    };
    m_watcher->onClear = [self](bool userMovedAway) {
        if (self && self->m_cat)
            self->m_cat->driftCleared(userMovedAway);
    };
    m_watcher->onClosed = [self](const Drift& drift) {
        if (self)
            self->tabClosed(drift);
    };

    m_services.camera.onChange = [self](bool inCall) {
        if (self)
            self->handleCallState(inCall);
    };

    m_watcher->onPermissionProblem = [self](const Browser& browser) {
        if (self)
            self->showAutomationAlert(browser);
    };

    if (createStatusItem)
        createStatusItem();

    // The window hooks: connected right after the status item is made.
    m_hooks.connected = true;

    // The cat's right-button menu is the status item's.
    if (m_cat)
        m_cat->setMenuProvider([self]() -> QMenu* {
            // Without a status menu the cat gets an empty menu instead of a null pointer.
            if (self && self->statusMenu)
                return self->statusMenu();
            return new QMenu;
        });

    m_services.focus.onChange = [self] {
        if (self)
            self->focusChanged();
    };
    m_services.focus.onFinished = [self] {
        if (self)
            self->cheer();
    };

    // Called for its effect, starting the updater; the reference it returns is not needed here.
    m_services.updater();

    // The watcher and the camera start after their callbacks are set, so that a first report
    // already finds its handler.
    m_watcher->start();
    m_services.camera.start();

    // The setting is read now, but showWelcome is looked up when the delay ends, so it may still
    // be set in between.
    if (!settings.didOnboard()) {
        m_services.scheduler.after(kWelcomeDelay, this, [self] {
            if (!self)
                return;
            if (self->showWelcome) {
                qInfo("brisko: first run; opening the welcome window");
                self->showWelcome();
            } else
                qInfo("brisko: first run; this build has no welcome window");
        });
    }
}

void AppDelegate::applicationWillTerminate() {
    m_services.focus.stop(false);
}

// Returns false whether or not there was a settings window to show.
bool AppDelegate::applicationShouldHandleReopen() {
    if (openSettings) {
        qInfo("brisko: opened again; showing the settings");
        openSettings(std::nullopt);
    } else
        qInfo("brisko: opened again; this build has no settings window to show");
    return false;
}

void AppDelegate::showAutomationAlert(const Browser& browser) {
    const AutomationAlertText text = AutomationAlertText::forBrowserName(browser.name);
    m_services.appWindows.activateApp();
    // With the default dialog this waits for the answer. Any result but 0 leaves the automation
    // settings closed.
    if (runAlert && runAlert(text) == 0)
        m_services.script.openAutomationSettings();
}

int AppDelegate::runAlertDialog(const AutomationAlertText& text) {
    // The guard's default-mode poll holds back while the alert is up.
    ModalScope modal(m_services.scheduler);
    QMessageBox box;
    box.setWindowTitle(text.title);
    box.setIcon(QMessageBox::Warning);
    box.setText(text.message);
    box.setInformativeText(text.informative);
    QPushButton* open = box.addButton(text.openButton, QMessageBox::AcceptRole);
    box.addButton(text.laterButton, QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    // Dismissing the box without pressing the open button also gives 1, the same as choosing
    // later.
    return box.clickedButton() == open ? 0 : 1;
}

// A chase takes precedence: the celebration is dropped, not put off, when the cat is chasing.
void AppDelegate::cheer() {
    if (!m_cat || m_cat->activity() == CatController::Activity::chasing)
        return;
    m_cat->play(CatController::cheerPlan(), CatController::Activity::celebrating);
}

void AppDelegate::handleCallState(bool inCall) {
    if (m_cat) {
        // Compared before setQuiet, since afterwards the two would be equal. A repeated report of
        // the same state thus leaves the cat's next decision alone, though the status item is
        // still refreshed.
        const bool changed = m_cat->quiet() != inCall;
        m_cat->setQuiet(inCall);
        if (changed)
            m_cat->setNextDecision(0);
    }
    if (refreshStatusItem)
        refreshStatusItem();
}

void AppDelegate::focusChanged() {
    if (m_cat) {
        const auto activity = m_cat->activity();
        // A cat that is held or chasing keeps its activity; the session change does not interrupt
        // it.
        if (activity != CatController::Activity::held &&
            activity != CatController::Activity::chasing) {
            m_cat->setNextDecision(0);
            if (m_services.focus.isActive())
                m_cat->decide(true);
        }
    }
    if (refreshStatusItem)
        refreshStatusItem();
    // Runs on changes that leave no session active, so this path does not ask for an install in
    // the middle of one.
    if (!m_services.focus.isActive())
        m_services.updater().tryInstallNow();
}

// Gives a toast just for a tab closed under a focus rule while the session still runs, because its
// undo lets that rule through for the session. Other closed tabs give nullopt, and tabClosed then
// shows nothing.
std::optional<ClosedTabToast> AppDelegate::toastFor(const Drift& drift) {
    if (drift.scope != RuleScope::Focus || !m_services.focus.isActive() || !drift.ruleID)
        return std::nullopt;
    DeskSettings& settings = m_services.settings;
    const QString catName = CatBreed::named(settings.breed()).name;

    QString site = drift.ruleName;
    // When whole sites are blocked, the toast names the site by the first word of the rule:
    // "YouTube home & Trending" has its first space at 7 and becomes "YouTube". A name without a
    // space is kept whole, and if the rule is no longer in the settings the drift's own name
    // stays.
    if (settings.focusWholeSites()) {
        for (const SiteRule& rule : settings.rules()) {
            if (rule.id == *drift.ruleID) {
                const qsizetype space = rule.name.indexOf(QLatin1Char(' '));
                site = space < 0 ? rule.name : rule.name.left(space);
                break;
            }
        }
    }

    // Here y grows upward, so a window whose maxY is 1000 puts the toast at 930. With no window
    // the cat serves instead: at size 160 the toast sits 160 / 320 * 230 = 115 above its anchor.
    // With neither, the point keeps its default.
    Point anchor;
    if (drift.window) {
        anchor = {drift.window->midX(), drift.window->maxY() - kToastBelowWindowTop};
    } else if (m_cat) {
        const Point a = m_cat->anchor();
        anchor = {a.x, a.y + settings.catSize() / 320.0 * kToastAboveCat};
    }

    QPointer<AppDelegate> self(this);
    // Copied out because the undo runs later, when the drift passed in may be gone.
    const QUuid ruleID = *drift.ruleID;
    const QString bundleID = drift.browser.bundleID;
    const QUrl address = drift.tab.url;
    // These two are used without a check even if the delegate is gone, so the session and the
    // script must outlive any toast that holds the undo.
    FocusSession* focus = &m_services.focus;
    BrowserScript* script = &m_services.script;
    auto undo = [self, ruleID, bundleID, address, focus, script] {
        // The rule is let through before the page is reopened and the watcher ticks; otherwise
        // that tick could report the same page again.
        focus->allowRule(ruleID);
        // Only a web page goes back to the browser, whatever the tab held.
        const bool web = address.isValid() && (address.scheme() == QLatin1String("https") ||
                                               address.scheme() == QLatin1String("http"));
        if (web)
            script->openInBrowser(bundleID, address);
        if (self && self->m_watcher)
            self->m_watcher->tick();
    };
    return ClosedTabToast{catName + QStringLiteral(" closed ") + site +
                              QStringLiteral(". Back to focus!"),
                          QStringLiteral("Oops, I need it"), anchor, std::move(undo)};
}

void AppDelegate::tabClosed(const Drift& drift) {
    auto toast = toastFor(drift);
    if (toast && showToast)
        showToast(*toast);
}

void AppDelegate::Hooks::showWelcome() {
    if (AppDelegate* d = live(); d && d->showWelcome)
        d->showWelcome();
}

void AppDelegate::Hooks::tryPractice() {
    AppDelegate* d = live();
    if (!d)
        return;
    // The delegate may go away during the delay, so the cat is looked up when the time comes.
    QPointer<AppDelegate> self(d);
    d->m_services.scheduler.after(kPracticeDelay, d, [self] {
        if (self && self->m_cat)
            self->m_cat->practice(std::nullopt);
    });
}

void AppDelegate::Hooks::callCat() {
    if (AppDelegate* d = live(); d && d->m_cat)
        d->m_cat->callHere();
}

void AppDelegate::Hooks::practiceOn(const Rect& window) {
    if (AppDelegate* d = live(); d && d->m_cat)
        d->m_cat->practice(window);
}

void AppDelegate::Hooks::onboardingClosed() {
    AppDelegate* d = live();
    if (!d)
        return;
    d->cheer();
    if (d->refreshStatusItem)
        d->refreshStatusItem();
}

GuardStatus AppDelegate::Hooks::guardStatus() {
    AppDelegate* d = live();
    // Guarding is also the answer when there is no live delegate or watcher, so it does not prove
    // that a watcher is running.
    return d && d->m_watcher ? d->m_watcher->status() : GuardStatus::guarding;
}

void AppDelegate::Hooks::guardChanged() {
    AppDelegate* d = live();
    if (!d)
        return;
    // Polls at once instead of waiting for the next regular poll, and before the refresh, so that
    // the status item is redrawn after the watcher has seen the change.
    if (d->m_watcher)
        d->m_watcher->tick();
    if (d->refreshStatusItem)
        d->refreshStatusItem();
}
