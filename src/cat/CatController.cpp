/*
 * Joins the parts of the cat: plans from the idle brain, a chase, a gesture or a menu call all
 * reach the step runner through run(). From then on frameTick() carries them: it advances the
 * runner, lets the gestures look at the pointer, asks the brain once a decision is due and picks a
 * timer speed to suit the running step. These paths share the activity, the next decision time and
 * the walking-home flag. Panel level, drawing and timer speed are derived from that state, so they
 * have to be refreshed after it changes.
 */
#include "cat/CatController.h"

#include "cat/DriftWatcherLink.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/RandomSource.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace {

// Walking, hopping and being held move the panel and get sixty frames a second; the other steps
// make do with ten.
constexpr double kFastInterval = 1.0 / 60.0;
constexpr double kFastTolerance = 0.002;
constexpr double kSlowInterval = 0.1;
constexpr double kSlowTolerance = 0.02;
// A hidden cat at rest: nobody sees its poses end a little late.
constexpr double kHiddenInterval = 0.5;
constexpr double kHiddenTolerance = 0.1;
constexpr double kAwayCheckInterval = 1.0;

} // namespace

// The parts refer to one another, so the members must stay declared with the panel and page first,
// then ground, placement, chase, runner and gestures. The hooks capture nothing but this, so they
// can be built before the members they will call.
CatController::CatController(Services services, std::unique_ptr<CatStage> panel,
                             std::unique_ptr<CatRenderer> web, QObject* parent)
    : QObject(parent), m_settings(services.settings), m_stats(services.stats),
      m_clock(services.clock), m_scheduler(services.scheduler), m_random(services.random),
      m_geometry(services.geometry), m_screens(services.screens), m_workspace(services.workspace),
      m_idle(services.idle), m_focusActive(std::move(services.focusActive)),
      m_panel(std::move(panel)), m_web(std::move(web)), m_ground(m_settings, m_geometry),
      m_placement(*m_panel, m_ground, m_settings),
      m_chase(m_settings, m_ground, *m_panel, m_workspace, *m_web),
      m_runner(*m_web, m_placement, m_ground, m_clock, runnerHooks()),
      m_gestures(*m_panel, m_placement, m_ground, m_settings, m_clock, gestureHooks()),
      m_brain(m_random, m_ground) {
    m_lastTick = now();
    m_nextDecision = now() + 15;
    m_lastInteraction = now();

    QPointer<CatController> self(this);
    m_web->setBoxHandler([self](const Rect& box) {
        if (self)
            self->m_placement.setCatBox(box);
    });
    m_web->configure(m_settings.breed(), QStringLiteral("sketch"));
    wireMouse();
    bindSettings();

    m_panel->setOcclusionHandler([self] {
        if (self)
            self->updateRendering();
    });
    connect(&m_workspace, &Workspace::screensDidSleep, this,
            [this] { screensSleepChanged(ScreenNotice::screensDidSleep); });
    connect(&m_workspace, &Workspace::screensDidWake, this,
            [this] { screensSleepChanged(ScreenNotice::screensDidWake); });

    const Point home = m_ground.home();
    // The cat starts just beyond the right edge of its screen, at the height of its home.
    m_placement.moveTo(
        {m_geometry.screenFrames(home).visible.maxX() + 90 * m_ground.scale(), home.y});
    applyLevel();
    if (!m_settings.catHidden())
        m_panel->orderFrontWithoutActivating();

    // At this point there is no timer yet, which retimeSlowFrames() allows for. Starting one
    // afterwards makes sure frames come whatever the runner asked for.
    run({Walk{home, 120, QStringLiteral("walk")}, idlePose()}, Activity::idle);
    startTimer(true);
}

CatController::~CatController() = default;

CatStepRunner::Hooks CatController::runnerHooks() {
    CatStepRunner::Hooks hooks;
    hooks.planEnded = [this] { decide(true); };
    // A restart replaces even a fast timer. That also sets m_lastTick to now, so the next frame
    // does not count time from before the restart.
    hooks.fastFrames = [this](bool restart) {
        if (restart || !m_timerFast)
            startTimer(true);
    };
    hooks.hopPerch = [this] { return m_chase.perchForHop(); };
    hooks.swatStarts = [this] { m_chase.startSwat(); };
    hooks.swatFrame = [this](double at, double elapsed) { return m_chase.swatFrame(at, elapsed); };
    return hooks;
}

CatGestures::Hooks CatController::gestureHooks() {
    CatGestures::Hooks hooks;
    hooks.activity = [this] { return m_activity; };
    hooks.run = [this](Plan plan, Activity activity) { run(std::move(plan), activity); };
    hooks.play = [this](Plan plan, Activity activity) { play(std::move(plan), activity); };
    hooks.touched = [this](double at) { m_lastInteraction = at; };
    hooks.restUntil = [this](double at) { m_nextDecision = at; };
    return hooks;
}

double CatController::now() const {
    return m_clock.mediaTime();
}

double CatController::uniform(double a, double b) {
    return a + m_random.unit() * (b - a);
}

void CatController::setWatcher(DriftWatcher* watcher) {
    m_chase.setWatcher(std::make_unique<DriftWatcherLink>(watcher));
}

void CatController::setWatcher(std::unique_ptr<CatWatcher> watcher) {
    m_chase.setWatcher(std::move(watcher));
}

void CatController::setMenuProvider(MenuProvider provider) {
    m_gestures.setMenuProvider(std::move(provider));
}

// Replaces the running plan. If that cuts short a walk home, the panel level has to change too,
// but applyLevel() reads m_activity, so m_applyLevelSoon puts it off until the new activity is in
// place.
void CatController::run(Plan plan, Activity activity) {
    if (m_returningHome) {
        m_returningHome = false;
        m_applyLevelSoon = true;
        // A hidden cat came out only for the chase; any other plan sends it back.
        if (m_settings.catHidden() && activity != Activity::chasing) {
            m_panel->orderOut();
            updateRendering();
        }
    }
    m_activity = activity;
    m_runner.start(std::move(plan));
    // A hidden cat that comes out for a chase keeps its timings from the first step.
    retimeSlowFrames();
    if (m_applyLevelSoon) {
        m_applyLevelSoon = false;
        applyLevel();
    }
}

// The pose time is read before the plan is moved away. With 3.8 s of poses the next decision falls
// 17.8 to 35.8 s from now, and it is set after run() so that it replaces any time set while the
// plan started.
void CatController::play(Plan plan, Activity activity) {
    const double held = posedSeconds(plan);
    m_lastInteraction = now();
    run(std::move(plan), activity);
    m_nextDecision = now() + held + uniform(14, 32);
}

// Hands the brain a snapshot of the state. No decision leaves everything as it is; a decision
// without a plan moves only the time of the next one.
void CatController::decide(bool force) {
    CatIdleBrain::State state;
    state.activity = m_activity;
    state.stepRuns = m_runner.current().has_value();
    state.walking = m_runner.runs<Walk>();
    state.focusActive = m_focusActive && m_focusActive();
    state.quiet = m_quiet;
    state.userAway = m_userAway;
    state.now = now();
    state.nextDecision = m_nextDecision;
    state.lastInteraction = m_lastInteraction;
    std::optional<CatIdleBrain::Decision> decision = m_brain.decide(state, force);
    if (!decision)
        return;
    if (decision->plan)
        run(std::move(*decision->plan), decision->activity);
    m_nextDecision = decision->nextDecision;
}

bool CatController::restsHidden() const {
    return m_settings.catHidden() && m_activity != Activity::chasing && !m_returningHome;
}

// Swaps the frame timer for one of another speed. The hidden rate applies to slow frames only, and
// m_timerHidden records which slow rate was chosen so that retimeSlowFrames() can tell when it no
// longer fits.
void CatController::startTimer(bool fast) {
    if (m_timer) {
        m_timer->stop();
        // This may run inside the timer's own firing: keep it alive until the next frame.
        m_retiredTimers.push_back(std::move(m_timer));
    }
    m_timerFast = fast;
    m_timerHidden = !fast && restsHidden();
    const double interval = fast ? kFastInterval : m_timerHidden ? kHiddenInterval : kSlowInterval;
    const double tolerance = fast            ? kFastTolerance
                             : m_timerHidden ? kHiddenTolerance
                                             : kSlowTolerance;
    QPointer<CatController> self(this);
    m_timer = m_scheduler.repeating(interval, tolerance, RunLoopMode::Common, [self] {
        if (self)
            self->frameTick();
    });
    // The next frame measures from here, not from the last firing of the old timer.
    m_lastTick = now();
}

// Leaves a fast timer alone: frameTick() slows it down once the step no longer needs it.
void CatController::retimeSlowFrames() {
    if (m_timer && !m_timerFast && m_timerHidden != restsHidden())
        startTimer(false);
}

void CatController::frameTick() {
    // This check must stay ahead of clearing the retired timers: a nested frame would otherwise
    // destroy the timer whose firing is still on the stack.
    if (m_inFrame)
        return;
    m_inFrame = true;
    m_retiredTimers.clear();

    const double t = now();
    const double prev = m_lastTick;
    m_lastTick = t;

    // The runner goes first, since a plan that ends here can change the activity the gestures read
    // next.
    m_runner.advance(t, prev);
    m_gestures.frame(t, m_userAway);

    // Idle time is looked up about once a second, not on each frame. Drawing is updated only when
    // the answer flips.
    if (t - m_lastAwayCheck > kAwayCheckInterval) {
        m_lastAwayCheck = t;
        const bool away = m_idle.secondsSinceLastInput() > m_settings.awayAfter();
        if (away != m_userAway) {
            m_userAway = away;
            updateRendering();
        }
    }

    if (m_nextDecision <= t)
        decide(false);

    // Chosen last, from whatever step the work above left running. A swat counts as slow, so its
    // landing at 0.75 s may be noticed about a tenth of a second late.
    if (m_runner.runs<Walk>() || m_runner.runs<HopToPerch>()) {
        if (!m_timerFast)
            startTimer(true);
    } else {
        const bool fast = m_activity == Activity::held;
        if (fast != m_timerFast)
            startTimer(fast);
        else
            retimeSlowFrames();
    }
    m_inFrame = false;
}

// The page is told only when the answer changes. A user who is away stops the drawing, except
// during a chase or the walk home after it.
void CatController::updateRendering() {
    const bool draw = m_panel->occlusionVisible() && !m_settings.catHidden() && !m_screensAsleep &&
                      (!m_userAway || m_activity == Activity::chasing || m_returningHome);
    if (draw == m_rendering)
        return;
    m_rendering = draw;
    m_web->setPlaying(draw);
}

// Screen sleep and a resigned session share one flag, and either of the other two notices clears
// it.
void CatController::screensSleepChanged(ScreenNotice notice) {
    m_screensAsleep =
        notice == ScreenNotice::screensDidSleep || notice == ScreenNotice::sessionDidResignActive;
    updateRendering();
}

void CatController::screenParametersChanged() {
    // With no screen there is nothing to clamp to, so the cat keeps its place until the next
    // notice.
    if (m_screens.screens().isEmpty())
        return;
    m_placement.moveTo(m_ground.clampToScreen(m_placement.anchor()));
}

// The drift is checked as well as the activity because a cleared chase celebrates under another
// activity while its drift is kept until goHome().
void CatController::applyLevel() {
    m_placement.applyLevel(m_activity == Activity::chasing || m_chase.drift().has_value() ||
                           m_returningHome);
}

CatController::Plan CatController::cheerPlan() {
    return {Pose{QStringLiteral("cheer"), 3.0}, idlePose()};
}

// --- Chase and swat

void CatController::chase(const Drift& drift, bool practice) {
    // A report that belongs to the running chase must not restart its plan; any other replaces it.
    if (m_activity == Activity::chasing &&
        m_chase.carriesOn(drift, practice, m_runner.runs<HopToPerch>()))
        return;

    // Ends a drag before the activity turns to chasing, because release() returns early during a
    // chase and would leave the closed hand cursor pushed.
    m_gestures.letGo();
    const bool wasSleeping = m_activity == Activity::sleeping;
    // A hidden cat comes out for the chase.
    if (m_settings.catHidden())
        m_panel->orderFrontWithoutActivating();

    Plan plan =
        m_chase.begin(drift, practice, {wasSleeping, m_quiet, anchor(), now()}, goHomeStep());
    run(std::move(plan), Activity::chasing);
    // Both read m_activity, so they come after run().
    applyLevel();
    updateRendering();
}

CatCall CatController::goHomeStep() {
    QPointer<CatController> self(this);
    return Call{[self] {
        if (self)
            self->goHome();
    }};
}

// Called as the last step of a chase plan, which it replaces with the walk home. The chase is
// forgotten first, so a page still open can be reported again during the walk.
void CatController::goHome() {
    m_chase.finish();
    m_lastInteraction = now();
    m_nextDecision = now() + uniform(14, 32);

    const Point home = m_ground.home();
    QPointer<CatController> self(this);
    run({Walk{home, 120, QStringLiteral("walk")}, Call{[self] {
             if (self)
                 self->homeReached();
         }},
         idlePose()},
        Activity::idle);
    // Set after run(), which would take the flag for an interrupted walk home and clear it.
    m_returningHome = true;
    applyLevel();
}

void CatController::homeReached() {
    // Cleared first, since the level and the drawing both depend on it.
    m_returningHome = false;
    applyLevel();
    updateRendering();
    if (m_settings.catHidden())
        m_panel->orderOut();
}

// Matters only until the swat: a page that goes away earlier calls the chase off, and the cat
// celebrates before going home.
void CatController::driftCleared(bool userMovedAway) {
    if (m_activity != Activity::chasing || m_runner.runs<SwatTab>())
        return;
    // After the swat the page's fate is the loop's.
    if (m_runner.posing(QStringLiteral("proud")))
        return;
    // Only a real page the user left counts. The rollover comes first so that the count lands on
    // the current day.
    if (userMovedAway && !m_chase.practicing()) {
        m_stats.rolloverIfNeeded();
        m_stats.setSelfClosedToday(m_stats.selfClosedToday() + 1);
        m_stats.persist();
    }
    play({Pose{QStringLiteral("happy"), 1.4}, goHomeStep()}, Activity::celebrating);
}

void CatController::practice(std::optional<Rect> window) {
    const Drift drift = m_chase.practiceDrift(window, anchor());
    // A practice run never interrupts a real chase. Asked for again before its own swat, it simply
    // carries on, since the practice page is always the same.
    if (m_activity == Activity::chasing && !m_chase.practicing())
        return;
    chase(drift, true);
}

void CatController::callHere() {
    // The drift check also covers the celebration after a cleared chase.
    if (m_activity == Activity::chasing || m_chase.drift())
        return;
    const Rect v = m_geometry.screenFrames(m_panel->mouseLocation()).visible;
    // Centred, three tenths of the way up: a visible area of 1440 by 800 at the origin gives (720,
    // 240) before clamping.
    const Point home = m_ground.clampToScreen({v.midX(), v.minY() + 0.3 * v.height});
    m_ground.storeHome(home);
    // The catHiddenChanged handler brings the panel back, a little later on the main loop.
    if (m_settings.catHidden())
        m_settings.setCatHidden(false);
    run({Walk{home, 260, QStringLiteral("walk")}, Pose{QStringLiteral("happy"), 1.4}, idlePose()},
        Activity::idle);
}

// --- The mouse and the settings

void CatController::wireMouse() {
    QPointer<CatController> self(this);
    CatMouseHandlers handlers;
    handlers.onDown = [self] {
        if (self)
            self->m_gestures.press();
    };
    handlers.onDrag = [self] {
        if (self)
            self->m_gestures.drag();
    };
    handlers.onUp = [self] {
        if (self)
            self->m_gestures.release();
    };
    handlers.onRightClick = [self] {
        if (self)
            self->m_gestures.rightClick();
    };
    m_panel->setMouseHandlers(std::move(handlers));
}

// The check runs just before `fn`, so callers may capture a plain this.
void CatController::later(std::function<void()> fn) {
    QPointer<CatController> self(this);
    m_scheduler.postToMain([self, fn = std::move(fn)] {
        if (self)
            fn();
    });
}

void CatController::bindSettings() {
    // The new breed goes to the page at once; the other three wait for the main loop, after
    // the new value has been stored.
    connect(&m_settings, &DeskSettings::breedChanged, this,
            [this](const QString& breed) { m_web->configure(breed, QStringLiteral("sketch")); });
    // A cat that has grown may no longer fit where it stands, so its place is clamped again at the
    // new scale.
    connect(&m_settings, &DeskSettings::catSizeChanged, this, [this] {
        later([this] { m_placement.moveTo(m_ground.clampToScreen(m_placement.anchor())); });
    });
    connect(&m_settings, &DeskSettings::alwaysOnTopChanged, this,
            [this] { later([this] { applyLevel(); }); });
    connect(&m_settings, &DeskSettings::catHiddenChanged, this, [this](bool hidden) {
        later([this, hidden] {
            if (hidden)
                m_panel->orderOut();
            else
                m_panel->orderFrontWithoutActivating();
            updateRendering();
            // The mouse goes through at once, not at the next of the slower frames.
            m_gestures.frame(now(), m_userAway);
            retimeSlowFrames();
        });
    });
}
