/*
 * Wires the tray item, its popover, the menu controller and the toasts to the services of a
 * DeskCore. The controller stands in the middle: it is given the tray and the popover to drive,
 * and both are bound back to it so that their events reach it. Most closures made here hold plain
 * pointers to the core, the workspace or the tray, so the core must outlive this object. A menu
 * from newMenu belongs to its caller and talks to the same controller.
 */
#include "menubar/view/MenuBar.h"

#include "guard/AppUpdater.h"
#include "guard/BrowserScript.h"
#include "guard/ContextWatch.h"
#include "guard/DeskCore.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "menubar/FocusLength.h"
#include "menubar/MenuBarController.h"
#include "menubar/ToastController.h"
#include "menubar/view/MenuBuilder.h"
#include "menubar/view/MenuPanel.h"
#include "menubar/view/Toast.h"
#include "menubar/view/TrayStatusItem.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

// The operators' addresses, set when the program is built; an empty one disables its item.
#ifndef BRISKO_COMMUNITY_URL
#define BRISKO_COMMUNITY_URL ""
#endif
#ifndef BRISKO_FEEDBACK_URL
#define BRISKO_FEEDBACK_URL ""
#endif

namespace {

// The keyboard focus on an X11 desktop. The popover is a popup that grabs the keyboard
// while open and never takes the focus from the window that has it, so there is nothing
// to hand back on close.
class DesktopFocus : public AppFocus {
public:
    DesktopFocus(Workspace& workspace, AppWindows& windows)
        : m_workspace(workspace), m_windows(windows) {}
    std::optional<RunningApp> frontmost() const override { return m_workspace.frontmost(); }
    qint64 ownPid() const override { return m_workspace.ownPid(); }
    bool selfActive() const override {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    bool ownMainWindowVisible() const override { return m_windows.hasVisibleTitledWindow(); }
    void activate(const RunningApp&) override {}
    void activateSelf() override {}

private:
    Workspace& m_workspace;
    AppWindows& m_windows;
};

} // namespace

// The order matters: the popover asks the tray for its anchor, and the controller is handed the
// minutes, the focus, the tray and the popover, so these exist before it does.
MenuBar::MenuBar(DeskCore& core, Hooks hooks, QObject* parent) : QObject(parent) {
    const PlatformServices& platform = core.platform();
    DeskSettings& settings = core.settings();
    m_minutes = std::make_unique<PanelMinutes>(*platform.preferences);
    m_focus = std::make_unique<DesktopFocus>(*platform.workspace, *platform.appWindows);
    m_tray = std::make_unique<TrayStatusItem>(platform.pointer);
    TrayStatusItem* tray = m_tray.get();
    m_popover =
        std::make_unique<PopoverWindow>([tray] { return tray->anchor(); }, *platform.screens);

    PanelMinutes* minutes = m_minutes.get();
    DeskCore* desk = &core;
    Workspace* workspace = platform.workspace;
    // Taken out of the hooks first, because the closure below keeps its own copy of it; the
    // remaining hooks are moved into the controller further down.
    auto askPermission = std::move(hooks.askPermission);
    // Makes a new set of services at each call. It captures pointers by value because it lives on
    // in the controller after this constructor's locals are gone. The core's camera, script bridge
    // and updater are looked up only when a service is used, not here.
    auto panelServices = [desk, minutes, workspace, askPermission] {
        return MenuPanelModel::Services{
            .settings = desk->settings(),
            .focus = desk->focus(),
            .stats = desk->stats(),
            .minutes = *minutes,
            .clock = *desk->platform().clock,
            .scheduler = *desk->platform().scheduler,
            .inCall = [desk] { return desk->camera().inCall(); },
            .installedBrowsers = [workspace] { return Browser::installed(*workspace); },
            // Safe off the main thread: it reads the bridge's table and /proc.
            .automationState = [desk](const QString& id,
                                      bool ask) { return desk->script().automationState(id, ask); },
            .openAutomationSettings = [desk] { desk->script().openAutomationSettings(); },
            .askPermission = askPermission,
            .openUrl = [workspace](const QUrl& url) { workspace->openUrl(url); },
            // The panel opens only after the launch, which has made the updater by then.
            .canCheckForUpdates = [desk] { return desk->updater().canCheck(); },
            .checkForUpdates = [desk] { desk->updater().checkForUpdates(); },
            .communityURL = QUrl(QStringLiteral(BRISKO_COMMUNITY_URL)),
            .feedbackURL = QUrl(QStringLiteral(BRISKO_FEEDBACK_URL)),
        };
    };
    m_controller = std::make_unique<MenuBarController>(
        MenuBarController::Services{settings, core.stats(), core.focus(), *m_minutes,
                                    *platform.clock, *platform.scheduler, *m_focus, panelServices},
        m_tray.get(), m_popover.get());
    // The hooks are in place before the popover and the tray are bound and before the first
    // refresh, so whatever those set off finds them filled.
    m_controller->guardStatus = std::move(hooks.guardStatus);
    m_controller->pollNow = std::move(hooks.pollNow);
    m_controller->practice = std::move(hooks.practice);
    m_controller->openSettings = std::move(hooks.openSettings);
    m_controller->quit = std::move(hooks.quit);
    m_popover->bind(m_controller.get());
    m_tray->bind(m_controller.get());
    m_controller->refresh();

    m_toasts = std::make_unique<ToastController>(
        *platform.scheduler,
        [hints = platform.panelHints](const ToastContent& content) {
            return std::make_unique<ToastWindowSurface>(content, hints);
        },
        [desk](Point p) { return desk->geometry().screenFrames(p).visible; });
}

// The popover and the tray let go of the controller before it is destroyed.
// PopoverWindow::hideEvent calls it through a stored pointer, and the popover itself is destroyed
// only after this body has run.
MenuBar::~MenuBar() {
    m_toasts.reset();
    m_popover->bind(nullptr);
    m_tray->bind(nullptr);
    m_controller.reset();
}

void MenuBar::refresh() {
    m_controller->refresh();
}

QMenu* MenuBar::newMenu() {
    auto* menu = new QMenu;
    // The menu's owner may keep it longer than this object lives. The guarded pointer turns null
    // when the controller goes, and then the menu fills as empty and its signals do nothing.
    QPointer<MenuBarController> controller = m_controller.get();
    const auto fill = [menu, controller] {
        menu->clear();
        if (!controller)
            return;
        fillMenu(*menu, controller->buildMenu(), [controller](const MenuItem& item) {
            if (controller)
                controller->perform(item);
        });
    };
    // Filled now: whoever pops it up may look at it first (the cat's panel drops an empty
    // one), and again as it shows, in case time passed.
    fill();
    // The rows are made anew before menuWillOpen tells the controller. The menu is the context of
    // both connections, so they end with it.
    connect(menu, &QMenu::aboutToShow, menu, [fill, controller] {
        fill();
        if (controller)
            controller->menuWillOpen();
    });
    connect(menu, &QMenu::aboutToHide, menu, [controller] {
        if (controller)
            controller->menuDidClose();
    });
    return menu;
}

void MenuBar::showToast(const QString& text, const QString& button, std::function<void()> action,
                        Point anchor) {
    m_toasts->show(text, button, std::move(action), anchor);
}
