/*
 * Builds the program's shared objects in one place, wires them to the platform services and to
 * each other, and gives the rest of the program access to them. A static pointer holds the one
 * DeskCore; each `shared()` goes through `current()` to that instance and returns a reference to
 * an object it still owns. So a DeskCore must be fully constructed before any `shared()` call, and
 * `startUpdater()` must have run before `AppUpdater::shared()`.
 */
#include "guard/DeskCore.h"

#include "guard/AppUpdater.h"
#include "guard/BrowserScript.h"
#include "guard/ContextWatch.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <QtGlobal>

namespace {
DeskCore* g_current = nullptr;

// Turns a service pointer into a reference; a null one ends the program here with its name in the
// message, not later at its first use.
template <typename T> T& need(T* service, const char* name) {
    if (!service)
        qFatal("DeskCore: the platform service %s is missing", name);
    return *service;
}
} // namespace

DeskCore::DeskCore(const PlatformServices& platform) : m_platform(platform) {
    if (g_current)
        qFatal("DeskCore: there is one already");
    const PlatformServices& p = m_platform;
    Preferences& preferences = need(p.preferences, "preferences");
    Clock& clock = need(p.clock, "clock");
    Scheduler& scheduler = need(p.scheduler, "scheduler");
    Workspace& workspace = need(p.workspace, "workspace");

    m_settings = std::make_unique<DeskSettings>(preferences);
    m_stats = std::make_unique<DeskStats>(preferences, clock);
    m_images = std::make_unique<CatImageCache>(p.images);
    m_script = std::make_unique<BrowserScript>(need(p.tabs, "tabs"),
                                               need(p.automation, "automation"), workspace, clock);
    m_geometry =
        std::make_unique<ScreenGeometry>(need(p.screens, "screens"), need(p.windows, "windows"));
    m_focus = std::make_unique<FocusSession>(
        clock, scheduler, workspace, need(p.notifications, "notifications"), *m_stats, *m_settings);
    // The watch asks the setting anew at each call, so a change needs no rewiring. The raw pointer
    // holds because m_settings is declared before m_camera and so outlives it.
    DeskSettings* settings = m_settings.get();
    m_camera = std::make_unique<ContextWatch>(need(p.cameras, "cameras"), scheduler, clock,
                                              [settings] { return settings->quietOnCalls(); });
    // Set last: a `shared()` call from one of the constructors above would end in qFatal.
    g_current = this;
}

DeskCore::~DeskCore() {
    // Runs before the members are destroyed, so `exists()` is already false while they go.
    g_current = nullptr;
    // Members go in the reverse of their making; the updater, made last, goes first.
}

DeskCore& DeskCore::current() {
    if (!g_current)
        qFatal("DeskCore: none exists");
    return *g_current;
}

bool DeskCore::exists() {
    return g_current != nullptr;
}

// A repeated call returns the same updater. Its own services are checked only here, so a missing
// `updater` or `appWindows` does not stop the constructor.
AppUpdater& DeskCore::startUpdater() {
    if (!m_updater) {
        FocusSession* focus = m_focus.get();
        m_updater = std::make_unique<AppUpdater>(
            need(m_platform.updater, "updater"), need(m_platform.scheduler, "scheduler"),
            need(m_platform.appWindows, "appWindows"), [focus] { return focus->isActive(); });
    }
    return *m_updater;
}

AppUpdater& DeskCore::updater() {
    if (!m_updater)
        qFatal("DeskCore: the updater is made at its step of the launch");
    return *m_updater;
}

// The classes' own names for the one instance.
DeskSettings& DeskSettings::shared() {
    return DeskCore::current().settings();
}
DeskStats& DeskStats::shared() {
    return DeskCore::current().stats();
}
CatImageCache& CatImageCache::shared() {
    return DeskCore::current().images();
}
BrowserScript& BrowserScript::shared() {
    return DeskCore::current().script();
}
ScreenGeometry& ScreenGeometry::shared() {
    return DeskCore::current().geometry();
}
FocusSession& FocusSession::shared() {
    return DeskCore::current().focus();
}
ContextWatch& ContextWatch::shared() {
    return DeskCore::current().camera();
}
AppUpdater& AppUpdater::shared() {
    return DeskCore::current().updater();
}

QImage catImage(const QString& id, const QString& accessibilityDescription) {
    return CatImageCache::shared().image(id, accessibilityDescription);
}
