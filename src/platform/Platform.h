#pragma once

class AppWindows;
class AutomationQuery;
class Cameras;
class IdleTime;
class Clock;
class ImageSource;
class Notifications;
class Preferences;
class RandomSource;
class Scheduler;
class Screens;
class ScriptRunner;
class UpdaterFramework;
class WindowList;
class WindowManagerHints;
class Workspace;

// The platform services the program runs on. The application installs the Linux
// ones at start; tests install fakes. The shared model objects take theirs from here
// when they are created on first use.
struct Platform {
    Preferences* preferences = nullptr;
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    Workspace* workspace = nullptr;
    AppWindows* appWindows = nullptr;
    ScriptRunner* scripts = nullptr;
    AutomationQuery* automation = nullptr;
    WindowList* windows = nullptr;
    Screens* screens = nullptr;
    Notifications* notifications = nullptr;
    Cameras* cameras = nullptr;
    UpdaterFramework* updater = nullptr;
    ImageSource* images = nullptr;
    IdleTime* idle = nullptr;
    RandomSource* random = nullptr;
    WindowManagerHints* panelHints = nullptr;

    static Platform& current();
    static void install(const Platform& platform);
};
