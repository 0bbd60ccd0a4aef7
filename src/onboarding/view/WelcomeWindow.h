#pragma once

#include "onboarding/OnboardingWindow.h"
#include "onboarding/TryStep.h"
#include "onboarding/view/TourStages.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AutomationQuery;
class DefaultBrowser;
class DeskSettings;
class DeskStats;
class FocusSession;
class QLabel;
class QPushButton;
class Scheduler;
class WindowHooks;
class RepeatingTimer;
class WindowList;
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
    // Whether the desktop has a tray for our icon; none: ask Qt.
    std::function<bool()> hasTray;
    // The desktop's windows, to see whether others cover ours; none: never covered.
    WindowList* windows = nullptr;
};

// Paints the two pictures of a move between steps, the old one leaving and the new one
// coming in.
class TourMove : public QWidget {
    Q_OBJECT
public:
    enum class Kind { stage, page };
    TourMove(Kind kind, QWidget* parent);
    void start(QPixmap leaving, QPixmap coming, bool forward);
    void setProgress(double eased);
    double progress() const { return m_progress; }
    bool forward() const { return m_forward; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QPixmap m_leaving;
    QPixmap m_coming;
    bool m_forward = true;
    double m_progress = 0;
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
    QWidget* wallpaper() const { return m_wallpaper; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* skipButton() const { return m_skip; }
    QWidget* dots() const { return m_dots; }
    // The move between two steps, and its two pictures.
    QVariantAnimation& stepMove() { return m_move; }
    TourMove* stageMove() const { return m_stageMove; }
    TourMove* pageMove() const { return m_pageMove; }
    // The ring around the control that has the keyboard's focus.
    QWidget* focusRing() const { return m_ring; }
    // Whether the window is on screen: shown, not minimised, mapped and not covered.
    bool showing() const { return m_showing; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void finishMove();
    void updateFooter();
    void updateShowing();
    void watchCover(bool on);
    void nameChanged();
    void drawAhead();
    QWidget* buildStage(int step);
    QWidget* buildPage(int step);
    QString catName() const;
    // A label whose text names the cat: it follows every pick.
    QLabel* namedLabel(std::function<QString(const QString& name)> text, double pixels, int weight,
                       QWidget* parent, bool secondary = false);

    OnboardingWindow& m_controller;
    QPointer<TryRunner> m_runner;
    QPointer<TourFlow> m_flow;
    WelcomeServices m_services;
    Wallpaper* m_wallpaper = nullptr;
    QWidget* m_stageHolder = nullptr;
    QWidget* m_stage = nullptr;
    QWidget* m_pageHolder = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_dots = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_primary = nullptr;
    TourMove* m_stageMove = nullptr;
    TourMove* m_pageMove = nullptr;
    QWidget* m_ring = nullptr;
    QVariantAnimation m_move{this};
    struct NamedLabel {
        QPointer<QLabel> label;
        std::function<QString(const QString&)> text;
    };
    std::vector<NamedLabel> m_named;
    // The pictures of the cats of this step and the steps still to come, drawn ahead so no
    // move waits for them.
    struct AheadCat {
        int step;
        QString breed;
        std::shared_ptr<void> pictures;
    };
    std::vector<AheadCat> m_ahead;
    std::unique_ptr<RepeatingTimer> m_coverWatch;
    bool m_covered = false;
    bool m_showing = true;
    bool m_released = false;
};

// Builds welcome windows for the controller.
OnboardingWindow::WindowFactory welcomeWindowFactory(WelcomeServices services);

// Tells the controller when the program starts to quit, before Qt closes the windows.
void watchForQuit(OnboardingWindow& controller);
