#pragma once

#include "platform/Platform.h"

#include <memory>

class AppUpdater;
class BrowserScript;
class CatImageCache;
class ContextWatch;
class DeskSettings;
class DeskStats;
class FocusSession;
class ScreenGeometry;

// The one owner of the program's shared objects. Built once at start from the platform
// services it is handed, each object after the ones it needs (the settings and statistics
// first, the focus session over both), and torn down in the reverse order. The `shared()`
// accessors of those classes answer the objects of the one that exists.
class DeskCore {
public:
    explicit DeskCore(const PlatformServices& platform);
    ~DeskCore();
    DeskCore(const DeskCore&) = delete;
    DeskCore& operator=(const DeskCore&) = delete;

    // The one that exists; there must be one.
    static DeskCore& current();
    static bool exists();

    const PlatformServices& platform() const { return m_platform; }
    DeskSettings& settings() { return *m_settings; }
    DeskStats& stats() { return *m_stats; }
    CatImageCache& images() { return *m_images; }
    BrowserScript& script() { return *m_script; }
    ScreenGeometry& geometry() { return *m_geometry; }
    FocusSession& focus() { return *m_focus; }
    ContextWatch& camera() { return *m_camera; }

    // Creating the updater starts the update framework, which the launch does at its own
    // step: made then, once, and kept to the end like the rest.
    AppUpdater& startUpdater();
    AppUpdater& updater();

private:
    PlatformServices m_platform;
    std::unique_ptr<DeskSettings> m_settings;
    std::unique_ptr<DeskStats> m_stats;
    std::unique_ptr<CatImageCache> m_images;
    std::unique_ptr<BrowserScript> m_script;
    std::unique_ptr<ScreenGeometry> m_geometry;
    std::unique_ptr<FocusSession> m_focus;
    std::unique_ptr<ContextWatch> m_camera;
    std::unique_ptr<AppUpdater> m_updater;
};
