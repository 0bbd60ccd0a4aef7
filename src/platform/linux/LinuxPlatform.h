#pragma once

#include "platform/Platform.h"

#include <QUrl>

#include <memory>

class BridgeAutomationQuery;
class BridgeBrowserTabs;
class BrowserFocusReports;
class BrowserBridge;
class FreedesktopNotifications;
class IdleTime;
class JsonPreferences;
class LinuxClock;
struct LinuxSession;
class NullUpdaterFramework;
class ProcBrowserProcesses;
class ProcCameras;
class QtAppWindows;
class Pointer;
class QtScheduler;
class QtScreens;
class ResourceImageSource;
class StdRandomSource;
class SwayIpc;
class WaylandConnection;
class WindowList;
class WindowManagerHints;
class Workspace;
class X11Workspace;
class XdgLoginItem;

// The program's services on a Linux desktop, created together and owned here for the life
// of the program. Which ones depends on what the session offers: an X11 desktop, or a Wayland
// compositor (sway, KWin, GNOME's mutter or another) with Xwayland for our windows; that is
// decided here once, at start. The browsers' tabs are reached through our extension.
class LinuxPlatform {
public:
    LinuxPlatform();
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
    void chooseWindowServices(const LinuxSession& session, const BrowserFocusReports& reports);
    std::unique_ptr<IdleTime> waylandIdleTime();

    std::unique_ptr<JsonPreferences> m_preferences;
    std::unique_ptr<LinuxClock> m_clock;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<X11Workspace> m_x11Workspace;
    std::unique_ptr<WaylandConnection> m_wayland;
    std::unique_ptr<SwayIpc> m_sway;
    std::unique_ptr<QtAppWindows> m_appWindows;
    std::unique_ptr<BrowserBridge> m_bridge;
    std::unique_ptr<ProcBrowserProcesses> m_processes;
    std::unique_ptr<BridgeBrowserTabs> m_tabs;
    std::unique_ptr<BridgeAutomationQuery> m_automation;
    // The session's frontmost application: X11's, or in a Wayland session the browsers' word
    // beside it
    // (the bridge's focus reports, so after the bridge).
    std::unique_ptr<Workspace> m_sessionWorkspace;
    Workspace* m_workspace = nullptr;
    // The windows the desktop lists, and in a Wayland session a guess beside them.
    std::unique_ptr<WindowList> m_listedWindows;
    std::unique_ptr<WindowList> m_sessionWindows;
    WindowList* m_windows = nullptr;
    std::unique_ptr<QtScreens> m_screens;
    std::unique_ptr<FreedesktopNotifications> m_notifications;
    std::unique_ptr<ProcCameras> m_cameras;
    std::unique_ptr<NullUpdaterFramework> m_updater;
    std::unique_ptr<ResourceImageSource> m_images;
    std::unique_ptr<IdleTime> m_idle;
    std::unique_ptr<StdRandomSource> m_random;
    std::unique_ptr<WindowManagerHints> m_panelHints;
    std::unique_ptr<XdgLoginItem> m_loginItem;
    // The pointer's place: Qt's, or in a Wayland session only while X knows it.
    std::unique_ptr<Pointer> m_pointer;
};
