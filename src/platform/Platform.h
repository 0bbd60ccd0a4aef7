#pragma once

class AppWindows;
class AutomationQuery;
class BrowserTabs;
class Cameras;
class IdleTime;
class Clock;
class ImageSource;
class LoginItem;
class Notifications;
class Pointer;
class Preferences;
class RandomSource;
class Scheduler;
class Screens;
class UpdaterFramework;
class WindowList;
class WindowManagerHints;
class Workspace;

// The platform services the program runs on, handed to the one owner of the shared objects
// (guard/DeskCore.h) when the program starts. Not owned here: the Linux side owns the real
// ones (platform/linux/LinuxPlatform.h), a test its fakes.
struct PlatformServices {
    Preferences* preferences = nullptr;
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    Workspace* workspace = nullptr;
    AppWindows* appWindows = nullptr;
    BrowserTabs* tabs = nullptr;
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
    LoginItem* loginItem = nullptr;
    // None where nothing tells where the pointer is.
    Pointer* pointer = nullptr;
};
