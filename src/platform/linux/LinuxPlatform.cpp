#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/InstallLayout.h"
#include "platform/linux/JsonPreferences.h"
#include "platform/linux/LinuxClock.h"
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
#include "platform/linux/bridge/BridgeScriptRunner.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"
#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/x11/X11PanelHints.h"
#include "platform/linux/x11/X11WindowList.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XssIdleTime.h"

namespace {
X11WorkspaceOptions workspaceOptions() {
    X11WorkspaceOptions options;
    // The help page is opened from the folder it is written to.
    options.helpFolders = QStringList{AutomationHelpPage::defaultFolder()};
    return options;
}
} // namespace

LinuxPlatform::LinuxPlatform(ScriptCatalogue scripts)
    : m_preferences(std::make_unique<JsonPreferences>()), m_clock(std::make_unique<LinuxClock>()),
      m_scheduler(std::make_unique<QtScheduler>()),
      m_workspace(std::make_unique<X11Workspace>(workspaceOptions())),
      m_appWindows(std::make_unique<QtAppWindows>()),
      m_bridge(std::make_unique<BrowserBridge>(QString(), *m_scheduler, *m_clock)),
      m_processes(std::make_unique<ProcBrowserProcesses>()),
      m_scripts(std::make_unique<BridgeScriptRunner>(*m_bridge, *m_processes, std::move(scripts))),
      m_automation(std::make_unique<BridgeAutomationQuery>(*m_bridge, *m_processes)),
      m_windows(std::make_unique<X11WindowList>()), m_screens(std::make_unique<QtScreens>()),
      m_notifications(std::make_unique<FreedesktopNotifications>()),
      m_cameras(std::make_unique<ProcCameras>()),
      m_updater(std::make_unique<NullUpdaterFramework>()),
      m_images(std::make_unique<ResourceImageSource>()), m_idle(std::make_unique<XssIdleTime>()),
      m_random(std::make_unique<StdRandomSource>()),
      m_panelHints(std::make_unique<X11WindowManagerHints>()),
      m_loginItem(std::make_unique<XdgLoginItem>(InstallLayout::loginProgram())),
      m_pointer(std::make_unique<QtPointer>()) {}

LinuxPlatform::~LinuxPlatform() = default;

PlatformServices LinuxPlatform::services() const {
    PlatformServices p;
    p.preferences = m_preferences.get();
    p.clock = m_clock.get();
    p.scheduler = m_scheduler.get();
    p.workspace = m_workspace.get();
    p.appWindows = m_appWindows.get();
    p.scripts = m_scripts.get();
    p.automation = m_automation.get();
    p.windows = m_windows.get();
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
