/*
 * Builds the services for a Linux desktop session and hands them out as plain pointers. The
 * constructor makes the objects that do not depend on the session, then detects the session once
 * and picks the workspace, window list, panel hints, idle time and pointer to suit it. In a
 * Wayland session the workspace and the window list are wrapped in objects that also take the
 * bridge's focus reports, so m_workspace and m_windows point either at a wrapper or at the object
 * it would wrap. services() copies these choices out, and its pointers are good only while this
 * object lives.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/BrowserFocusReports.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/IdleSources.h"
#include "platform/linux/InstallLayout.h"
#include "platform/linux/JsonPreferences.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxSession.h"
#include "platform/linux/NullUpdaterFramework.h"
#include "platform/linux/ProcCameras.h"
#include "platform/linux/QtAppWindows.h"
#include "platform/linux/QtPointer.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/ResourceImageSource.h"
#include "platform/linux/StdRandomSource.h"
#include "platform/linux/XdgLoginItem.h"
#include "platform/linux/bridge/AutomationHelpPage.h"
#include "platform/linux/bridge/BridgeAutomationQuery.h"
#include "platform/linux/bridge/BridgeBrowserTabs.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"
#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/wayland/BrowserFocusWorkspace.h"
#include "platform/linux/wayland/ExtIdleNotify.h"
#include "platform/linux/wayland/FallbackWindowList.h"
#include "platform/linux/wayland/KWinWindowList.h"
#include "platform/linux/wayland/KdeIdle.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/wayland/SwayPanelHints.h"
#include "platform/linux/wayland/SwayWindowList.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/XwaylandPanelHints.h"
#include "platform/linux/wayland/XwaylandPointer.h"
#include "platform/linux/x11/X11PanelHints.h"
#include "platform/linux/x11/X11WindowList.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XssIdleTime.h"

#include <QProcessEnvironment>

namespace {

X11WorkspaceOptions workspaceOptions() {
    X11WorkspaceOptions options;
    // The help page is opened from the folder it is written to.
    options.helpFolders = QStringList{AutomationHelpPage::defaultFolder()};
    return options;
}
} // namespace

// Members are built in the order the header declares them, whatever the order here. The bridge
// takes the scheduler and clock by reference, and the tabs and automation query take the bridge
// and process list, so those must stay declared earlier. Destruction runs backwards, which ends
// the tabs and the query before the bridge they refer to.
LinuxPlatform::LinuxPlatform()
    : m_preferences(std::make_unique<JsonPreferences>()), m_clock(std::make_unique<LinuxClock>()),
      m_scheduler(std::make_unique<QtScheduler>()),
      m_x11Workspace(std::make_unique<X11Workspace>(workspaceOptions())),
      m_appWindows(std::make_unique<QtAppWindows>()),
      m_bridge(std::make_unique<BrowserBridge>(QString(), *m_scheduler, *m_clock)),
      m_processes(std::make_unique<ProcBrowserProcesses>()),
      m_tabs(std::make_unique<BridgeBrowserTabs>(*m_bridge, *m_processes)),
      m_automation(std::make_unique<BridgeAutomationQuery>(*m_bridge, *m_processes)),
      m_screens(std::make_unique<QtScreens>()),
      m_notifications(std::make_unique<FreedesktopNotifications>()),
      m_cameras(std::make_unique<ProcCameras>()),
      m_updater(std::make_unique<NullUpdaterFramework>()),
      m_images(std::make_unique<ResourceImageSource>()),
      m_random(std::make_unique<StdRandomSource>()),
      m_loginItem(std::make_unique<XdgLoginItem>(InstallLayout::loginProgram())) {
    const LinuxSession session = LinuxSession::detect(QProcessEnvironment::systemEnvironment(),
                                                      QDBusConnection::sessionBus());
    BrowserFocusReports& reports = m_bridge->focusReports();
    // X11's workspace is the answer unless the Wayland branch below puts its wrapper in front.
    m_workspace = m_x11Workspace.get();
    if (session.wayland) {
        // Must be made before waylandIdleTime() runs, which dereferences it.
        m_wayland = std::make_unique<WaylandConnection>();
        X11Workspace* x11 = m_x11Workspace.get();
        // The wrapper and its lambda refer to the X11 workspace without owning it; m_x11Workspace
        // is declared before m_sessionWorkspace and so outlives both.
        m_sessionWorkspace = std::make_unique<BrowserFocusWorkspace>(
            *x11, [x11] { return x11->hasActiveWindow(); }, reports);
        m_workspace = m_sessionWorkspace.get();
    }
    chooseWindowServices(session, reports);
    m_idle = session.wayland ? waylandIdleTime() : std::make_unique<XssIdleTime>();
    // Under a Wayland compositor X knows the pointer only over X windows.
    m_pointer = session.wayland ? std::unique_ptr<Pointer>(std::make_unique<XwaylandPointer>())
                                : std::make_unique<QtPointer>();
}

// Each compositor case sets what it can, and the checks after the switch fill the gaps. Under sway
// both the list and the hints are set already; under KWin the hints are still empty and become
// Xwayland's; on plain X11 both are empty and become X11's.
void LinuxPlatform::chooseWindowServices(const LinuxSession& session,
                                         const BrowserFocusReports& reports) {
    switch (session.compositor) {
    case LinuxSession::Compositor::sway:
        // The list and the hints share this one object by reference, so it is a member declared
        // ahead of both.
        m_sway = std::make_unique<SwayIpc>(session.swaySocket);
        m_listedWindows = std::make_unique<SwayWindowList>(*m_sway);
        m_panelHints = std::make_unique<SwayPanelHints>(*m_sway);
        break;
    case LinuxSession::Compositor::kwin: {
        // Held in a local until it is known to run: otherwise it is destroyed at the end of this
        // case, and m_listedWindows stays null for the fallback below.
        auto kwin = std::make_unique<KWinWindowList>(QDBusConnection::sessionBus());
        // A KWin that turned the script down lists nothing: Xwayland's list is all there is.
        if (kwin->isRunning())
            m_listedWindows = std::move(kwin);
        break;
    }
    case LinuxSession::Compositor::other:
    case LinuxSession::Compositor::none:
        break;
    }
    if (!m_listedWindows)
        m_listedWindows = std::make_unique<X11WindowList>();
    // This test has to come before the next one, which fills in X11's hints for whatever is still
    // empty.
    if (!m_panelHints && session.wayland)
        m_panelHints = std::make_unique<XwaylandPanelHints>();
    if (!m_panelHints)
        m_panelHints = std::make_unique<X11WindowManagerHints>();
    m_windows = m_listedWindows.get();
    // The wrapper takes the listed windows by reference, so it can be made only once the list is
    // settled.
    if (session.wayland) {
        m_sessionWindows =
            std::make_unique<FallbackWindowList>(*m_listedWindows, reports, *m_screens);
        m_windows = m_sessionWindows.get();
    }
}

// Needs m_wayland to be set, so it is called for Wayland sessions only. The sources' order is
// their rank, and the returned object takes ownership of them.
std::unique_ptr<IdleTime> LinuxPlatform::waylandIdleTime() {
    // The compositor's own notices first, the standard one before KDE's; then the desktops'
    // bus services. Xwayland has no screen-saver extension to ask.
    std::vector<std::unique_ptr<IdleSource>> sources;
    sources.push_back(std::make_unique<ExtIdleNotify>(*m_wayland));
    sources.push_back(std::make_unique<KdeIdle>(*m_wayland));
    sources.push_back(std::make_unique<MutterIdleMonitor>(QDBusConnection::sessionBus()));
    sources.push_back(std::make_unique<ScreenSaverIdleTime>(QDBusConnection::sessionBus()));
    return std::make_unique<FirstAnsweringIdleTime>(std::move(sources));
}

// Defaulted here, not in the header, because the member types are only forward-declared there and
// a unique_ptr needs the complete type to delete it.
LinuxPlatform::~LinuxPlatform() = default;

PlatformServices LinuxPlatform::services() const {
    PlatformServices p;
    p.preferences = m_preferences.get();
    p.clock = m_clock.get();
    p.scheduler = m_scheduler.get();
    p.workspace = m_workspace;
    p.appWindows = m_appWindows.get();
    p.tabs = m_tabs.get();
    p.automation = m_automation.get();
    p.windows = m_windows;
    p.screens = m_screens.get();
    p.notifications = m_notifications.get();
    p.cameras = m_cameras.get();
    p.updater = m_updater.get();
    p.images = m_images.get();
    p.idle = m_idle.get();
    p.random = m_random.get();
    p.panelHints = m_panelHints.get();
    p.loginItem = m_loginItem.get();
    p.pointer = m_pointer.get();
    return p;
}

// A bridge that cannot listen is reported through the notifications and not to the caller, who
// gets no result.
void LinuxPlatform::startBridge() {
    // The browsers learn where our host is before they first look.
    NativeHostManifests::keepForThisProgram();
    if (!m_bridge->listen())
        m_bridge->reportNotListening(*m_notifications);
}

QUrl LinuxPlatform::automationHelpPage() {
    // There is no system settings page for this: our own help page tells how to let the
    // browser in.
    return AutomationHelpPage::materialize();
}
