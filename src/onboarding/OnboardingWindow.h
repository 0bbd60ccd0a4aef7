#pragma once

#include "platform/Geometry.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppWindows;
class DeskSettings;
class LoginItem;
class TourFlow;
class TryRunner;
class WindowHooks;

// The welcome window as its controller sees it. The window tells the controller when it is
// about to close, whatever closes it.
class WelcomeWindowPort {
public:
    virtual ~WelcomeWindowPort();
    // Centres the new window on the screen and shows it.
    virtual void present() = 0;
    // Makes it the key window, in front.
    virtual void bringToFront() = 0;
    // Its frame in global points, y up; none where the desktop does not tell.
    virtual std::optional<Rect> frame() const = 0;
    virtual void close() = 0;
    // The controller let go of the window: free it once its close handler has returned.
    virtual void release() = 0;
};

// Opens the welcome window, at most one at a time, and knows what closing it means: the
// tour counts as done and the cat is told. A quit while the tour is open does not count.
class OnboardingWindow : public QObject {
    Q_OBJECT
public:
    struct Context {
        DeskSettings& settings;
        WindowHooks& hooks;
        AppWindows* appWindows = nullptr;
        LoginItem* loginItem = nullptr;
    };
    // Builds the window over a fresh tour, and that tour's try runner.
    using WindowFactory = std::function<std::unique_ptr<WelcomeWindowPort>(
        OnboardingWindow& controller, TourFlow& flow)>;

    OnboardingWindow(Context context, WindowFactory factory, QObject* parent = nullptr);
    ~OnboardingWindow() override;

    // The one the program uses, while it exists (set by the launch).
    static OnboardingWindow* shared();
    static void setShared(OnboardingWindow* controller);

    void show();
    // The window's notice that it is about to close.
    void windowWillClose();
    void practiceOnWindow();
    void closeWindow();
    // The program is quitting: closing the window from now on does not finish the tour.
    void applicationWillQuit();

    bool isOpen() const { return m_window != nullptr; }
    WelcomeWindowPort* window() const { return m_window.get(); }
    TourFlow* flow() const { return m_flow; }
    // Brings the open window back to the front after a try; only activates the program
    // when the window is gone.
    void bringBack();

signals:
    void opened();
    void closed();

private:
    Context m_context;
    WindowFactory m_factory;
    std::unique_ptr<WelcomeWindowPort> m_window;
    QPointer<TourFlow> m_flow;
    bool m_quitting = false;
};
