#pragma once

#include "platform/Platform.h"
#include "platform/ScriptRunner.h"

#include <QUrl>

#include <memory>

class BridgeAutomationQuery;
class BridgeScriptRunner;
class BrowserBridge;
class FreedesktopNotifications;
class JsonPreferences;
class LinuxClock;
class NullUpdaterFramework;
class ProcBrowserProcesses;
class ProcCameras;
class QtAppWindows;
class QtPointer;
class QtScheduler;
class QtScreens;
class ResourceImageSource;
class StdRandomSource;
class X11Workspace;
class X11WindowList;
class X11WindowManagerHints;
class XdgLoginItem;
class XssIdleTime;

// The program's services on a Linux X11 desktop, created together and owned here for the life
// of the program. The browser scripts go through our extension: `scripts` are the texts the
// runner carries out.
class LinuxPlatform {
public:
    explicit LinuxPlatform(ScriptCatalogue scripts);
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    // The services, to hand to the program's shared objects.
    PlatformServices services() const;
    // Starts the browser bridge; says so when it cannot listen.
    void startBridge();
    // Writes out our help page on letting a browser in, which stands in for the system's
    // Automation settings; empty when it cannot be written.
    static QUrl automationHelpPage();

    BrowserBridge& bridge() { return *m_bridge; }

private:
    std::unique_ptr<JsonPreferences> m_preferences;
    std::unique_ptr<LinuxClock> m_clock;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<QtAppWindows> m_appWindows;
    std::unique_ptr<BrowserBridge> m_bridge;
    std::unique_ptr<ProcBrowserProcesses> m_processes;
    std::unique_ptr<BridgeScriptRunner> m_scripts;
    std::unique_ptr<BridgeAutomationQuery> m_automation;
    std::unique_ptr<X11WindowList> m_windows;
    std::unique_ptr<QtScreens> m_screens;
    std::unique_ptr<FreedesktopNotifications> m_notifications;
    std::unique_ptr<ProcCameras> m_cameras;
    std::unique_ptr<NullUpdaterFramework> m_updater;
    std::unique_ptr<ResourceImageSource> m_images;
    std::unique_ptr<XssIdleTime> m_idle;
    std::unique_ptr<StdRandomSource> m_random;
    std::unique_ptr<X11WindowManagerHints> m_panelHints;
    std::unique_ptr<XdgLoginItem> m_loginItem;
    std::unique_ptr<QtPointer> m_pointer;
};
