#pragma once

#include "app/AutomationAlert.h"
#include "guard/WindowHooks.h"
#include "platform/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppUpdater;
class QMenu;
class AppWindows;
class BrowserScript;
class CatController;
class ContextWatch;
class DeskCore;
class DeskSettings;
class DeskStats;
class DriftWatcher;
class FocusSession;
class Scheduler;
class ScreenGeometry;
class Workspace;
struct Browser;
struct Drift;
class Clock;

// What the undo toast shows after a focus rule closed a page during a session.
struct ClosedTabToast {
    QString text;
    QString button;
    Point anchor;
    // Lets the rule through for the session, reopens the page in its browser, polls.
    std::function<void()> undo;
};

// The process-wide delegate: owns the cat and the guard loop, starts them at launch
// and connects the long-lived objects, which do not know each other.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Services {
        DeskSettings& settings;
        DeskStats& stats;
        FocusSession& focus;
        BrowserScript& script;
        ScreenGeometry& geometry;
        ContextWatch& camera;
        Workspace& workspace;
        Scheduler& scheduler;
        const Clock& clock;
        AppWindows& appWindows;
        // Created at its step of the launch: creating it starts the update framework.
        std::function<AppUpdater&()> updater;
        // Creates the cat; empty where there is no desk to put it on.
        std::function<std::unique_ptr<CatController>()> makeCat;

        // Over the program's shared objects and the services they were built from.
        static Services from(DeskCore& core);
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The program was opened again while it runs.
    bool applicationShouldHandleReopen();

    void showAutomationAlert(const Browser& browser);
    void cheer();
    void handleCallState(bool inCall);
    void focusChanged();
    void tabClosed(const Drift& drift);
    // The toast for a close, or none when that close shows no toast.
    std::optional<ClosedTabToast> toastFor(const Drift& drift);

    // What the settings and welcome windows are handed to reach the cat, the guard loop and
    // the welcome window; each does nothing until the launch has connected them.
    WindowHooks& windowHooks() { return m_hooks; }

    DriftWatcher* watcher() const { return m_watcher.get(); }
    CatController* cat() const { return m_cat.get(); }

    // Runs the alert modally and answers the index of the button chosen (0 opens the
    // settings page). Replaced in tests.
    std::function<int(const AutomationAlertText&)> runAlert;
    // Shows the undo toast; empty until the program has a toast to show.
    std::function<void(const ClosedTabToast&)> showToast;
    // The status item: made at its step of the launch, refreshed after a camera, focus,
    // tour or guard change. Its menu is also the cat's right-button menu (a new one each
    // time, which the cat's panel deletes).
    std::function<void()> createStatusItem;
    std::function<void()> refreshStatusItem;
    std::function<QMenu*()> statusMenu;
    // Open the settings window (on a pane when one is named) and the welcome window.
    std::function<void(std::optional<QString> pane)> openSettings;
    std::function<void()> showWelcome;

private:
    // The delegate's side of the window hooks; holds it weakly, like every stored callback.
    class Hooks : public WindowHooks {
    public:
        explicit Hooks(AppDelegate* delegate) : m_delegate(delegate) {}
        void showWelcome() override;
        void tryPractice() override;
        void callCat() override;
        void practiceOn(const Rect& window) override;
        void onboardingClosed() override;
        GuardStatus guardStatus() override;
        void guardChanged() override;
        bool connected = false; // set by the launch, at its step

    private:
        AppDelegate* live() const { return connected ? m_delegate.data() : nullptr; }
        QPointer<AppDelegate> m_delegate;
    };

    int runAlertDialog(const AutomationAlertText& text);

    Services m_services;
    std::unique_ptr<CatController> m_cat;
    std::unique_ptr<DriftWatcher> m_watcher;
    bool m_launched = false;
    Hooks m_hooks{this};
};
