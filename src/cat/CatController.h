#pragma once

#include "cat/CatRenderer.h"
#include "cat/CatStage.h"
#include "cat/CatWatcher.h"
#include "guard/DriftWatcher.h"
#include "platform/Geometry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class Clock;
class DeskSettings;
class DeskStats;
class IdleTime;
class QMenu;
class RandomSource;
class RepeatingTimer;
class Scheduler;
class ScreenGeometry;
class Screens;
class Workspace;

// The one cat on the desktop. At any time it has an activity and runs a plan, a list of
// steps; a frame timer on the media clock advances the running step, moves the cat and
// asks the idle brain for the next plan when the plan has run out or a decision is due.
// It answers the guard loop's drifts with a chase that ends in a swat at the tab.
class CatController : public QObject {
    Q_OBJECT
public:
    enum class Activity { idle, sleeping, working, petting, held, chasing, celebrating };

    // Play an animation and hold it; without a duration until another plan replaces it.
    struct Pose {
        QString name;
        std::optional<double> duration;
    };
    // Move the foot point in a straight line, in points per second.
    struct Walk {
        Point to;
        double speed = 0;
        QString anim;
    };
    struct Call {
        std::function<void()> action;
    };
    struct HopToPerch {};
    struct SwatTab {};
    using Step = std::variant<Pose, Walk, Call, HopToPerch, SwatTab>;
    using Plan = QList<Step>;

    // Returns a new menu for the right button; the panel deletes it once it has closed.
    using MenuProvider = std::function<QMenu*()>;

    enum class ScreenNotice {
        screensDidSleep,
        screensDidWake,
        sessionDidResignActive,
        sessionDidBecomeActive
    };

    struct Services {
        DeskSettings& settings;
        DeskStats& stats;
        const Clock& clock;
        Scheduler& scheduler;
        RandomSource& random;
        ScreenGeometry& geometry;
        const Screens& screens;
        Workspace& workspace;
        const IdleTime& idle;
        // Whether a focus session runs now.
        std::function<bool()> focusActive;
    };

    // Builds the cat and walks it in from beyond the right edge of its home screen.
    CatController(Services services, std::unique_ptr<CatStage> panel,
                  std::unique_ptr<CatRenderer> web, QObject* parent = nullptr);
    ~CatController() override;

    // --- The step runner and the frame timer.
    void run(Plan plan, Activity activity);
    // As run, counted as an interaction, with the next decision after the plan's poses.
    void play(Plan plan, Activity activity);
    void nextStep();
    void frameTick();
    void startTimer(bool fast);

    // --- Drawing on and off.
    void updateRendering();
    void screensSleepChanged(ScreenNotice notice);
    void occlusionChanged();

    // --- The idle brain.
    void decide(bool force);
    Point wanderTarget();

    // --- The panel and the mouse.
    void placePanel();
    Point clampToScreen(Point p) const;
    void applyLevel();
    Rect catHitRect() const;
    void updateMouseAndPet(double now);
    void updateCatBox(const Rect& box);
    void screenParametersChanged();
    void mouseDown();
    void mouseDragged();
    void mouseUp();
    void rightMouseDown();

    // --- Chase and swat.
    void chase(const Drift& drift, bool practice);
    void driftCleared(bool userMovedAway);
    // A practice run at the given window, else the front window, else a made-up one.
    void practice(std::optional<Rect> window = std::nullopt);
    void callHere();
    void aim(const Drift& drift);
    void goHome();
    void homeReached();

    // The cheer the launch plays when a focus session runs out or the welcome closes.
    static Plan cheerPlan();
    // Where the hop has carried the cat at t (0 to 1 of the hop's 0.9 s) from `from`.
    static Point hopPosition(Point from, Point perch, double t, double s);
    // The address the practice drift stands for; it is never opened or closed.
    static const QUrl& practiceAddress();

    // --- Set by the launch wiring.
    // Held weakly.
    void setWatcher(DriftWatcher* watcher);
    void setWatcher(std::unique_ptr<CatWatcher> watcher);
    void setMenuProvider(MenuProvider provider) { m_menuProvider = std::move(provider); }
    bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    double nextDecision() const { return m_nextDecision; }
    void setNextDecision(double at) { m_nextDecision = at; }
    Activity activity() const { return m_activity; }

    // --- Read by the menus, the toast and the tests.
    Point anchor() const { return m_anchor; }
    Rect catBox() const { return m_catBox; }
    int facing() const { return m_facing; }
    const std::optional<Step>& step() const { return m_step; }
    const Plan& queue() const { return m_queue; }
    double stepStart() const { return m_stepStart; }
    double lastInteraction() const { return m_lastInteraction; }
    const std::optional<Drift>& chaseDrift() const { return m_chaseDrift; }
    Point perch() const { return m_perch; }
    Point swatTarget() const { return m_swatTarget; }
    bool returningHome() const { return m_returningHome; }
    bool practicing() const { return m_practicing; }
    bool swatDone() const { return m_swatDone; }
    double lastSwatAt() const { return m_lastSwatAt; }
    bool timerFast() const { return m_timerFast; }
    bool pressing() const { return m_pressing; }
    bool dragging() const { return m_dragging; }
    bool screensAsleep() const { return m_screensAsleep; }
    bool userAway() const { return m_userAway; }
    bool rendering() const { return m_rendering; }
    // The scale of renderer units to points.
    double scale() const;

private:
    double now() const;
    double draw();
    double uniform(double a, double b);
    Point defaultHome();
    template <typename T> bool stepIs() const {
        return m_step && std::holds_alternative<T>(*m_step);
    }
    void startHop();
    void advanceHop(double now);
    void startSwat();
    void advanceSwat(double now);
    void wireMouse();
    void bindSettings();
    void storeHome(Point home);
    // Runs `fn` on the main loop later, unless the cat is gone by then.
    void later(std::function<void()> fn);

    DeskSettings& m_settings;
    DeskStats& m_stats;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    RandomSource& m_random;
    ScreenGeometry& m_geometry;
    const Screens& m_screens;
    Workspace& m_workspace;
    const IdleTime& m_idle;
    std::function<bool()> m_focusActive;

    std::unique_ptr<CatStage> m_panel;
    std::unique_ptr<CatRenderer> m_web;
    std::unique_ptr<CatWatcher> m_watcher;
    MenuProvider m_menuProvider;
    Point m_anchor;
    Rect m_catBox{-110, -250, 220, 250};
    int m_facing = 1;
    Activity m_activity = Activity::idle;
    Plan m_queue;
    std::optional<Step> m_step;
    double m_stepStart = 0;
    Point m_stepFrom;
    bool m_swatFired = false;
    std::unique_ptr<RepeatingTimer> m_timer;
    bool m_timerFast = false;
    double m_lastTick = 0;
    double m_nextDecision = 0;
    double m_lastInteraction = 0;
    std::optional<Drift> m_chaseDrift;
    Point m_perch;
    Point m_swatTarget{-58, -10};
    bool m_returningHome = false;
    bool m_practicing = false;
    bool m_swatDone = false;
    double m_lastSwatAt = -1000;
    bool m_quiet = false;
    bool m_applyLevelSoon = false;
    bool m_pressing = false;
    double m_pressedAt = 0;
    bool m_dragging = false;
    Point m_downAt;
    Point m_grabOffset;
    bool m_screensAsleep = false;
    bool m_userAway = false;
    bool m_rendering = true;
    double m_lastAwayCheck = 0;

    // Counts the plans started, so a call step can tell whether its action started one.
    quint64 m_planGeneration = 0;
    // A frame that arrives while one runs (a nested event loop somewhere below) is skipped.
    bool m_inFrame = false;
    // Timers replaced from inside their own firing; dropped at the next frame.
    std::vector<std::unique_ptr<RepeatingTimer>> m_retiredTimers;
};
