#pragma once

#include "cat/CatChase.h"
#include "cat/CatGestures.h"
#include "cat/CatGround.h"
#include "cat/CatIdleBrain.h"
#include "cat/CatPanelPlacement.h"
#include "cat/CatPlan.h"
#include "cat/CatRenderer.h"
#include "cat/CatStage.h"
#include "cat/CatStepRunner.h"
#include "cat/CatWatcher.h"
#include "guard/DriftWatcher.h"
#include "platform/Geometry.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class DeskSettings;
class DeskStats;
class IdleTime;
class RandomSource;
class RepeatingTimer;
class Scheduler;
class ScreenGeometry;
class Screens;
class Workspace;

// The one cat on the desktop. It owns the parts that make up the cat and runs them off one
// frame timer on the media clock: the step runner plays the plan, the idle brain picks the
// next one, the chase answers the guard loop's drifts, the gestures answer the mouse and
// the placement keeps the panel around the cat. Here they meet, and here the cat's drawing
// is switched off whenever nobody can see it.
class CatController : public QObject {
    Q_OBJECT
public:
    using Activity = CatActivity;
    using Pose = CatPose;
    using Walk = CatWalk;
    using Call = CatCall;
    using HopToPerch = CatHopToPerch;
    using SwatTab = CatSwatTab;
    using Step = CatStep;
    using Plan = CatPlan;
    using MenuProvider = CatGestures::MenuProvider;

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

    // Replaces the plan.
    void run(Plan plan, Activity activity);
    // As run, counted as an interaction, with the next decision after the plan's poses.
    void play(Plan plan, Activity activity);
    // The idle brain: unless forced, only once the decision is due.
    void decide(bool force);

    // --- The guard loop's drifts and the calls from the menus and windows.
    void chase(const Drift& drift, bool practice);
    void driftCleared(bool userMovedAway);
    // A practice run at the given window, else the front window, else a made-up one.
    void practice(std::optional<Rect> window = std::nullopt);
    // Comes to the screen under the mouse and makes that its home.
    void callHere();
    // The cheer the launch plays when a focus session runs out or the welcome closes.
    static Plan cheerPlan();

    // --- The desktop's notices.
    void screensSleepChanged(ScreenNotice notice);
    void screenParametersChanged();

    // --- Set and read by the launch wiring.
    // Held weakly.
    void setWatcher(DriftWatcher* watcher);
    void setWatcher(std::unique_ptr<CatWatcher> watcher);
    void setMenuProvider(MenuProvider provider);
    bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    double nextDecision() const { return m_nextDecision; }
    void setNextDecision(double at) { m_nextDecision = at; }
    Activity activity() const { return m_activity; }
    // The cat's foot point on screen.
    Point anchor() const { return m_placement.anchor(); }
    // Tells the page whether anyone can see the cat; the launch asks once more for a cat
    // that starts hidden, so its page can let go.
    void updateRendering();

private:
    double now() const;
    double uniform(double a, double b);
    void frameTick();
    void startTimer(bool fast);
    // A hidden cat that is not chasing nor walking home: its slow frames come less often.
    bool restsHidden() const;
    void retimeSlowFrames();
    // Over normal windows for a chase and the walk home after it.
    void applyLevel();
    void goHome();
    void homeReached();
    // The last step of a chase plan: home, unless the cat is gone by then.
    CatCall goHomeStep();
    CatStepRunner::Hooks runnerHooks();
    CatGestures::Hooks gestureHooks();
    void wireMouse();
    void bindSettings();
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
    CatGround m_ground;
    CatPanelPlacement m_placement;
    CatChase m_chase;
    CatStepRunner m_runner;
    CatGestures m_gestures;
    CatIdleBrain m_brain;

    Activity m_activity = Activity::idle;
    double m_nextDecision = 0;
    double m_lastInteraction = 0;
    bool m_quiet = false;
    // Walking home after a chase: still over normal windows, still drawn when the user is away.
    bool m_returningHome = false;
    bool m_applyLevelSoon = false;

    std::unique_ptr<RepeatingTimer> m_timer;
    bool m_timerFast = false;
    bool m_timerHidden = false;
    double m_lastTick = 0;
    bool m_screensAsleep = false;
    bool m_userAway = false;
    // What the page was last told: it starts out playing.
    bool m_rendering = true;
    double m_lastAwayCheck = 0;

    // A frame that arrives while one runs (a nested event loop somewhere below) is skipped.
    bool m_inFrame = false;
    // Timers replaced from inside their own firing; dropped at the next frame.
    std::vector<std::unique_ptr<RepeatingTimer>> m_retiredTimers;
};
