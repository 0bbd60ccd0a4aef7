#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class AppUpdater;
class BrowserScript;
class CatImageCache;
class CatWebView;
class Clock;
class DeskSettings;
class IdleTime;
class LoginItem;
class PanelMinutes;
class Scheduler;
class WindowHooks;
class Workspace;

// What the settings window's panes read and change, handed in by the program (or a test).
struct SettingsServices {
    DeskSettings* settings = nullptr;
    PanelMinutes* minutes = nullptr;
    // None: the Updates section shows a program without updates.
    AppUpdater* updater = nullptr;
    BrowserScript* script = nullptr;
    Workspace* workspace = nullptr;
    Scheduler* scheduler = nullptr;
    LoginItem* loginItem = nullptr;
    CatImageCache* images = nullptr;
    // The cat, the guard loop and the welcome window; none does nothing.
    WindowHooks* hooks = nullptr;
    // The user's input time: tells a browser's own coming forward from the user's click on
    // it. None: a browser "Open" started is sent behind the window once.
    const Clock* clock = nullptr;
    const IdleTime* idle = nullptr;
    // The community rows' links; a row without one is disabled.
    QUrl communityURL;
    QUrl feedbackURL;
    // The renderer page of the live cat card; empty: the program's own.
    std::function<std::unique_ptr<CatWebView>()> makeCatPage;
};
