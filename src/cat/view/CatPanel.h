#pragma once

#include "cat/CatStage.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CatMouseView;
class QScreen;
class QWindow;
class Scheduler;
class WindowManagerHints;
class Workspace;

// The cat's window: a borderless, see-through top-level window that never takes the keyboard
// focus, shows without activating, sits on every desktop and outside the taskbar, and moves
// between just over the desktop and over every normal window. It starts blind to the mouse.
// It refuses every close but the application's quit.
// Geometry is in global points, y up; it is turned into Qt's coordinates here only.
class CatPanel : public QWidget, public CatStage {
    Q_OBJECT
public:
    // The menu holds the scheduler's default-mode timers back while it is open. `workspace`
    // tells when the screens go to sleep; without one they never do. `hints` tells the window
    // manager to keep the panel on every desktop and out of the taskbar; without it only Qt's
    // window flags do.
    explicit CatPanel(Scheduler& scheduler, Workspace* workspace = nullptr,
                      WindowManagerHints* hints = nullptr);
    ~CatPanel() override;

    CatMouseView* mouseView() const { return m_mouse; }
    // Puts the renderer's view inside, under the mouse view's control. Borrowed, not owned.
    void setCatView(QWidget* view);

    // The frame last asked for, in global points with y up; the window manager may differ.
    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    void setOrigin(Point origin) override;

    void orderFrontWithoutActivating() override;
    void orderOut() override;
    bool occlusionVisible() const override;
    void setOcclusionHandler(std::function<void()> handler) override;

    bool ignoresMouse() const override { return m_ignoresMouse; }
    void setIgnoresMouse(bool ignores) override;
    void setMouseRegion(const std::optional<Rect>& region) override;
    CatLevel level() const { return m_level; }
    void setLevel(CatLevel level) override;
    int collectionBehavior() const override { return m_behavior; }
    void setCollectionBehavior(int behavior) override;

    void setMouseHandlers(CatMouseHandlers handlers) override;
    Point mouseLocation() const override;
    void pushClosedHand() override;
    void popCursor() override;
    void popUpMenu(QMenu* menu) override;

    // A y-up rectangle in Qt's desktop coordinates, and the reverse, over the primary screen.
    static QRect toQt(const Rect& frame);
    static Rect fromQt(const QRectF& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Qt::WindowFlags wantedFlags() const;
    void applyFlags();
    void watchWindow();
    quintptr nativeWindow();
    void followPrimaryScreen();
    void occlusionMayHaveChanged();
    void sendHints();
    // Puts the window at m_frame: through Qt, or through the window manager where it alone
    // moves our windows.
    void applyGeometry();
    void tellPlaced();
    void resetInputRegion();
    // Where the pointer is known only over our own windows: the panel's own mouse region.
    bool ownInputRegion() const;
    void applyInputRegion();
    void applicationQuits();

    Scheduler& m_scheduler;
    WindowManagerHints* m_hints = nullptr;
    CatMouseView* m_mouse = nullptr;
    Rect m_frame{0, 0, 200, 160};
    CatLevel m_level = CatLevel::aboveDesktop;
    bool m_ignoresMouse = true;
    int m_behavior = CatCollection::resting;
    bool m_screensAsleep = false;
    bool m_lastVisible = false;
    // The window manager has not been told the desktop hints for the window it shows now.
    bool m_hintsPending = false;
    // A new native window whose mouse region does not yet match the pass-through flag.
    bool m_inputRegionPending = true;
    // The application is closing its windows to quit; the panel goes along.
    bool m_quitting = false;
    bool m_closedByQuit = false;
    int m_cursorPushes = 0;
    // The cat's place in global points, and what the window was last given, in its own.
    std::optional<Rect> m_mouseRegion;
    std::optional<std::optional<QRect>> m_appliedRegion;
    // The pointer is over the panel, or a button pressed on it is still down.
    bool m_pointerInside = false;
    bool m_buttonDown = false;
    std::function<void()> m_occlusionHandler;
    QPointer<QWindow> m_window;
    QPointer<QScreen> m_primary;
};
