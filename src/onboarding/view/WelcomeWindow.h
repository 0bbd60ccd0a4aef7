#pragma once

#include "onboarding/OnboardingWindow.h"
#include "onboarding/SceneBridge.h"
#include "onboarding/TryStep.h"
#include "onboarding/view/TourStages.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AutomationQuery;
class DefaultBrowser;
class DeskSettings;
class DeskStats;
class FocusSession;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWebEngineView;
class Scheduler;
class WindowHooks;
class Workspace;

// What the welcome window is built from. The cat grid with its sizes and the browser list
// are the settings window's; the launch hands them in, plain stand-ins take their place
// until then.
struct WelcomeServices {
    DeskSettings& settings;
    DeskStats& stats;
    Scheduler& scheduler;
    Workspace& workspace;
    AutomationQuery& automation;
    FocusSession* focus = nullptr;
    WindowHooks* hooks = nullptr;
    const DefaultBrowser* defaultBrowser = nullptr;
    StageServices stages;
    // Step 2's cat grid (10 columns, 46-point pictures) and size picker.
    std::function<QWidget*(QWidget* parent)> catPicker;
    // Step 3's browser permission list.
    std::function<QWidget*(QWidget* parent)> permissionList;
    // The desk scene of step 0; none: the stage shows only the wallpaper.
    std::optional<QUrl> scenePage;
    // Web views for the scene: none in tests without a web engine.
    bool webViews = true;
};

// The scene page of step 0: a transparent web view that shows the chosen cat at its desk.
class MacSceneView : public QWidget {
    Q_OBJECT
public:
    MacSceneView(const std::optional<QUrl>& page, const QString& breed, bool webView,
                 QWidget* parent);
    void setBreed(const QString& breed);
    // Every script sent to the page, in order (for looking at it and for tests).
    const QStringList& scripts() const { return m_scripts; }
    void pageLoaded(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void run(const QString& script);

    SceneCoordinator m_coordinator;
    QWebEngineView* m_view = nullptr;
    QStringList m_scripts;
};

// The welcome window: a 340-point stage over the step's page over the footer.
class WelcomeWindow : public QWidget, public WelcomeWindowPort {
    Q_OBJECT
public:
    WelcomeWindow(OnboardingWindow& controller, TourFlow& flow, const WelcomeServices& services);
    ~WelcomeWindow() override;

    void present() override;
    void bringToFront() override;
    std::optional<Rect> frame() const override;
    void close() override;
    void release() override;

    TourFlow& flow() const { return *m_flow; }
    TryRunner* runner() const { return m_runner; }
    QWidget* stage() const { return m_stage; }
    QWidget* page() const { return m_page; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* skipButton() const { return m_skip; }
    QWidget* dots() const { return m_dots; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void updateFooter();
    QWidget* buildStage(int step);
    QWidget* buildPage(int step);
    QString catName() const;

    OnboardingWindow& m_controller;
    QPointer<TourFlow> m_flow;
    WelcomeServices m_services;
    QPointer<TryRunner> m_runner;
    QWidget* m_stageHolder = nullptr;
    QWidget* m_stage = nullptr;
    QWidget* m_pageHolder = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_dots = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_primary = nullptr;
    bool m_released = false;
};

// Builds welcome windows for the controller.
OnboardingWindow::WindowFactory welcomeWindowFactory(WelcomeServices services);

// Tells the controller when the program starts to quit, before Qt closes the windows.
void watchForQuit(OnboardingWindow& controller);
