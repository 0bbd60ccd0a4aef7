/*
 * Drives the tray icon, its menu and the popover from the focus session, the settings and the
 * guard's status. A repeating timer and the focus commands end in refresh(), which sends the new
 * state to the view. Clicks enter through clicked(); menu choices come back through perform(),
 * panel choices through the callbacks from makeActions(). On closing, popoverShouldClose() must
 * come before popoverDidClose(), which uses the focus flag it sets and then clears it.
 */
#include "menubar/MenuBarController.h"

#include "guard/FocusSession.h"
#include "guard/Usage.h"
#include "menubar/FocusLength.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Clock.h"

#include <QPointer>

StatusItemView::~StatusItemView() = default;
PopoverHost::~PopoverHost() = default;
AppFocus::~AppFocus() = default;

bool shouldActivatePrevious(bool restoreFocus, bool selfActive, bool ownMainWindowVisible,
                            bool hasPrevious) {
    // When the user clicked into another application, that one has the focus already.
    if (!hasPrevious || !selfActive)
        return false;
    // Here we still hold the focus. Without restoreFocus it goes back only if no main window of
    // ours is on show, so a plain close with one open leaves the user in it.
    return restoreFocus || !ownMainWindowVisible;
}

MenuBarController::MenuBarController(Services services, StatusItemView* view, PopoverHost* popover,
                                     QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_view(view), m_popover(popover) {
    refresh();
    // Turns null once the controller is destroyed, so a tick that still arrives does nothing.
    QPointer<MenuBarController> self(this);
    // Common mode: the clock keeps running while the menu is open.
    m_timer = m_services.scheduler.repeating(kRefreshInterval, kRefreshTolerance,
                                             RunLoopMode::Common, [self] {
                                                 if (self)
                                                     self->refresh();
                                             });
}

MenuBarController::~MenuBarController() {
    // A panel still open goes with us; its widgets are the host's.
    delete m_panel.data();
}

GuardStatus MenuBarController::status() const {
    return guardStatus ? guardStatus() : GuardStatus::guarding;
}

void MenuBarController::refresh() {
    // The day's counters start over at midnight even when nothing else happens, and
    // even with no tray to show them in.
    m_services.stats.rolloverIfNeeded();
    if (!m_view)
        return;
    const StatusItemState state = statusItemState(status(), m_services.settings, m_services.focus);
    // Every change is a round trip to the tray host: send only what changed.
    if (!m_shown || m_shown->icon != state.icon)
        m_view->setIcon(state.icon);
    if (state.title != m_lastTitle) {
        m_lastTitle = state.title;
        m_view->setTitle(state.title);
    }
    if (!m_shown || m_shown->toolTip != state.toolTip)
        m_view->setToolTip(state.toolTip);
    if (!m_shown || m_shown->sentence != state.sentence)
        m_view->setAccessibleLabel(state.sentence);
    // Stored last, as the comparisons above need the state from the previous refresh. While it is
    // empty, on the first pass, icon, tooltip and label are all sent.
    m_shown = state;
}

MenuItems MenuBarController::buildMenu() {
    m_services.stats.rolloverIfNeeded();
    const GuardStatus current = status();
    const FocusSession& focus = m_services.focus;
    MenuItems menu;
    menu.push_back({.title = statusSentence(current, m_services.settings), .enabled = false});
    menu.push_back(MenuItem::separator());
    if (focus.isActive()) {
        QString clock;
        if (focus.plannedMinutes()) {
            clock = formatClock(focus.displaySeconds()) + QStringLiteral(" left");
        } else {
            // Counts up from the start: begun at 1000 with the wall clock at 1090 gives 90
            // seconds, shown as "1:30 so far".
            const double since =
                focus.startedAt() ? m_services.clock.wallTime() - *focus.startedAt() : 0.0;
            clock = formatClock(since) + QStringLiteral(" so far");
        }
        menu.push_back({.title = QStringLiteral("Stop focus (") + clock + QLatin1Char(')'),
                        .command = MenuCommand::stopFocus});
    } else {
        MenuItem start{.title = QStringLiteral("Start focus")};
        // The tag carries the minutes to perform(), where 0 becomes a session without limit.
        for (const auto& [title, tag] : {std::pair{QStringLiteral("25 minutes"), 25},
                                         std::pair{QStringLiteral("50 minutes"), 50},
                                         std::pair{QStringLiteral("90 minutes"), 90},
                                         std::pair{QStringLiteral("No time limit"), 0}})
            start.submenu.push_back(
                {.title = title, .command = MenuCommand::startFocus, .tag = tag});
        menu.push_back(start);
    }
    MenuItem cats{.title = QStringLiteral("Change cat")};
    const QString chosen = m_services.settings.breed();
    // The breed's id travels in represented and comes back to perform(), so a pick does not depend
    // on the displayed name.
    for (const CatBreed& breed : CatBreed::all())
        cats.submenu.push_back({.title = breed.name,
                                .checkable = true,
                                .checked = breed.id == chosen,
                                .command = MenuCommand::pickCat,
                                .represented = breed.id,
                                .avatarCatID = breed.id});
    menu.push_back(cats);
    menu.push_back(MenuItem::separator());
    menu.push_back({.title = QStringLiteral("Settings…"),
                    .command = MenuCommand::openPrefs,
                    .shortcut = QStringLiteral(",")});
    menu.push_back({.title = QStringLiteral("Quit Brisko"),
                    .command = MenuCommand::quit,
                    .shortcut = QStringLiteral("q")});
    return menu;
}

void MenuBarController::perform(const MenuItem& item) {
    switch (item.command) {
    case MenuCommand::none:
        return;
    case MenuCommand::startFocus:
        startFocus(item.tag == 0 ? std::nullopt : std::optional<int>(item.tag));
        return;
    case MenuCommand::stopFocus:
        stopFocus();
        return;
    case MenuCommand::pickCat:
        // Other types are dropped, since toString() would turn them into an empty or converted id
        // and store that as the breed.
        if (item.represented.typeId() == QMetaType::QString)
            m_services.settings.setBreed(item.represented.toString());
        return;
    case MenuCommand::openPrefs:
        if (openSettings)
            openSettings(std::nullopt);
        return;
    case MenuCommand::quit:
        if (quit)
            quit();
        return;
    }
}

void MenuBarController::startFocus(std::optional<int> minutes) {
    m_services.focus.start(minutes);
    refresh();
}

void MenuBarController::stopFocus() {
    m_services.focus.stop(false);
    refresh();
}

void MenuBarController::clicked(bool contextClick) {
    if (contextClick) {
        if (m_popover && m_popover->isShown())
            m_popover->close();
        if (m_view)
            m_view->popUpMenu();
        return;
    }
    // Pressing the icon while the popover is open can first close it as an outside click and then
    // arrive here; without this check the same press would open it again. One click uses up the
    // mark, recent or not, and uptime is unaffected by changes to the wall clock.
    if (m_outsideCloseAt) {
        const bool sameClick = m_services.clock.uptime() - *m_outsideCloseAt < kReopenGuard;
        m_outsideCloseAt.reset();
        if (sameClick)
            return;
    }
    togglePopover();
}

void MenuBarController::menuWillOpen() {
    m_modal.reset();
    // The guard's poll holds back while the menu is tracked; our clock does not.
    m_modal.emplace(m_services.scheduler);
}

void MenuBarController::menuDidClose() {
    m_modal.reset();
}

void MenuBarController::togglePopover() {
    if (!m_popover)
        return;
    if (m_popover->isShown()) {
        m_popover->close();
        return;
    }
    m_services.stats.rolloverIfNeeded();
    if (!m_view)
        return;
    AppFocus& appFocus = m_services.appFocus;
    // Read before activateSelf(), which would make us the frontmost. When we already are, there is
    // nobody to hand the focus back to, so none is remembered.
    const std::optional<RunningApp> front = appFocus.frontmost();
    m_previousApp = front && front->pid != appFocus.ownPid() ? front : std::nullopt;
    if (m_panel)
        m_panel->deleteLater();
    MenuPanelModel::Services panelServices = m_services.panelServices();
    m_panel = new MenuPanelModel(makeActions(), std::move(panelServices), this);
    appFocus.activateSelf();
    m_popover->show(*m_panel);
    m_panel->refreshBlocked();
}

void MenuBarController::popoverShouldClose(PopoverCloseReason reason) {
    // The flag is only raised here, so a value already set by dismissPopover() survives whatever
    // reason the close reports.
    if (reason == PopoverCloseReason::escape)
        m_restoreFocus = true;
    if (reason == PopoverCloseReason::outsideClick)
        m_outsideCloseAt = m_services.clock.uptime();
}

void MenuBarController::popoverDidClose() {
    // Not deleted at once: the close may come from inside one of the panel's own actions.
    if (m_panel) {
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    AppFocus& appFocus = m_services.appFocus;
    if (m_previousApp && shouldActivatePrevious(m_restoreFocus, appFocus.selfActive(),
                                                appFocus.ownMainWindowVisible(), true))
        appFocus.activate(*m_previousApp);
    // Both belong to one closing; left set, they would steer the focus at the next one.
    m_restoreFocus = false;
    m_previousApp.reset();
}

void MenuBarController::dismissPopover(bool restoreFocus, std::function<void()> then) {
    // Set before close(), because popoverDidClose() may run inside that call and reads it.
    // Forgetting the previous application as well keeps the focus with us, even when no main
    // window of ours is visible yet.
    m_restoreFocus = restoreFocus;
    if (!restoreFocus)
        m_previousApp.reset();
    if (m_popover && m_popover->isShown())
        m_popover->close();
    // Runs after the delay even if no popover was open, so the action starts once the popover has
    // had time to go.
    m_services.scheduler.after(kActionDelay, this, std::move(then));
}

MenuPanelModel::Actions MenuBarController::makeActions() {
    // The panel outlives its closing until deleteLater() takes effect, so the callbacks check this
    // pointer rather than rely on a bare this.
    QPointer<MenuBarController> self(this);
    MenuPanelModel::Actions actions;
    actions.startFocus = [self](std::optional<int> minutes) {
        if (self)
            self->startFocus(minutes);
    };
    actions.stopFocus = [self] {
        if (self)
            self->stopFocus();
    };
    actions.extendFocus = [self] {
        if (!self)
            return;
        self->m_services.focus.extend(5);
        self->refresh();
    };
    actions.practice = [self] {
        if (!self)
            return;
        track(QStringLiteral("practice_run"));
        // Focus goes back first, so practice starts with the user's earlier application in front.
        // The controller may be gone when the delay is over, hence the second check.
        self->dismissPopover(true, [self] {
            if (self && self->practice)
                self->practice();
        });
    };
    actions.settings = [self](std::optional<QString> pane) {
        if (!self)
            return;
        self->dismissPopover(false, [self, pane] {
            if (self && self->openSettings)
                self->openSettings(pane);
        });
    };
    // Copied as it is now; a quit handler set later reaches only panels built after that.
    actions.quit = quit;
    actions.status = [self] { return self ? self->status() : GuardStatus::guarding; };
    actions.refresh = [self] {
        if (!self)
            return;
        self->refresh();
        if (self->pollNow)
            self->pollNow();
    };
    return actions;
}
