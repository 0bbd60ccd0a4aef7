#include "cat/CatController.h"

#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/RandomSource.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

CatStage::~CatStage() = default;
CatRenderer::~CatRenderer() = default;

namespace {

constexpr double kFastInterval = 1.0 / 60.0;
constexpr double kFastTolerance = 0.002;
constexpr double kSlowInterval = 0.1;
constexpr double kSlowTolerance = 0.02;
// A frame that comes late moves a walking cat by no more than this much time.
constexpr double kMaxWalkStep = 0.1;
constexpr double kAwayCheckInterval = 1.0;
// Facing changes only for walks and hops that go somewhere sideways.
constexpr double kFacingThreshold = 3.0;

// Played with the stored facing; every other pose faces the default way.
bool isMovingAnimation(const QString& name) {
    return name == QLatin1String("walk") || name == QLatin1String("run") ||
           name == QLatin1String("stretch") || name == QLatin1String("hop");
}

using Pose = CatController::Pose;
using Walk = CatController::Walk;

} // namespace

CatController::CatController(Services services, std::unique_ptr<CatStage> panel,
                             std::unique_ptr<CatRenderer> web, QObject* parent)
    : QObject(parent), m_settings(services.settings), m_stats(services.stats),
      m_clock(services.clock), m_scheduler(services.scheduler), m_random(services.random),
      m_geometry(services.geometry), m_screens(services.screens), m_workspace(services.workspace),
      m_idle(services.idle), m_focusActive(std::move(services.focusActive)),
      m_panel(std::move(panel)), m_web(std::move(web)) {
    m_lastTick = now();
    m_nextDecision = now() + 15;
    m_lastInteraction = now();

    QPointer<CatController> self(this);
    m_web->setBoxHandler([self](const Rect& box) {
        if (self)
            self->updateCatBox(box);
    });
    m_web->configure(m_settings.breed(), QStringLiteral("sketch"));
    wireMouse();
    bindSettings();

    m_panel->setOcclusionHandler([self] {
        if (self)
            self->occlusionChanged();
    });
    connect(&m_workspace, &Workspace::screensDidSleep, this,
            [this] { screensSleepChanged(ScreenNotice::screensDidSleep); });
    connect(&m_workspace, &Workspace::screensDidWake, this,
            [this] { screensSleepChanged(ScreenNotice::screensDidWake); });

    const Point home = clampToScreen(defaultHome());
    // The cat starts just beyond the right edge of its screen, at the height of its home.
    m_anchor = {m_geometry.screenFrames(home).visible.maxX() + 90 * scale(), home.y};

    placePanel();
    applyLevel();
    if (!m_settings.catHidden())
        m_panel->orderFrontWithoutActivating();

    run({Walk{home, 120, QStringLiteral("walk")}, Pose{QStringLiteral("idle"), std::nullopt}},
        Activity::idle);
    startTimer(true);
}

CatController::~CatController() = default;

double CatController::now() const {
    return m_clock.mediaTime();
}

double CatController::draw() {
    return m_random.unit();
}

double CatController::uniform(double a, double b) {
    return a + draw() * (b - a);
}

double CatController::scale() const {
    // A size that is no size at all would put the panel nowhere and divide by zero.
    double size = m_settings.catSize();
    if (!(size > 0) || !std::isfinite(size))
        size = DeskSettings::kDefaultCatSize;
    return size / 320.0;
}

Point CatController::defaultHome() {
    if (const std::optional<Point> saved = m_settings.savedHome())
        return *saved;
    const Rect visible = m_geometry.mainScreenFrames().visible;
    return {visible.maxX() - 230, visible.minY() + 26};
}

void CatController::setWatcher(DriftWatcher* watcher) {
    m_watcher = std::make_unique<DriftWatcherLink>(watcher);
}

void CatController::setWatcher(std::unique_ptr<CatWatcher> watcher) {
    m_watcher = std::move(watcher);
}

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
    m_queue = std::move(plan);
    m_step.reset();
    ++m_planGeneration;
    nextStep();
    if (m_applyLevelSoon) {
        m_applyLevelSoon = false;
        applyLevel();
    }
}

void CatController::play(Plan plan, Activity activity) {
    double held = 0;
    for (const Step& step : plan)
        if (const auto* pose = std::get_if<Pose>(&step); pose && pose->duration)
            held += *pose->duration;
    m_lastInteraction = now();
    run(std::move(plan), activity);
    m_nextDecision = now() + held + uniform(14, 32);
}

void CatController::nextStep() {
    if (m_queue.isEmpty()) {
        m_step.reset();
        decide(true);
        return;
    }
    m_step = m_queue.takeFirst();
    m_stepStart = now();
    m_stepFrom = m_anchor;

    if (const auto* pose = std::get_if<Pose>(&*m_step)) {
        m_web->play(pose->name, isMovingAnimation(pose->name) ? m_facing : 1, true);
    } else if (const auto* walk = std::get_if<Walk>(&*m_step)) {
        if (std::abs(walk->to.x - m_anchor.x) > kFacingThreshold)
            m_facing = m_anchor.x < walk->to.x ? -1 : 1;
        m_web->play(walk->anim, m_facing, true);
        startTimer(true);
    } else if (const auto* call = std::get_if<Call>(&*m_step)) {
        const quint64 generation = m_planGeneration;
        // Copied: the action may replace the plan and with it this step.
        const std::function<void()> action = call->action;
        if (action)
            action();
        if (generation == m_planGeneration)
            nextStep();
    } else if (stepIs<HopToPerch>()) {
        startHop();
    } else if (stepIs<SwatTab>()) {
        startSwat();
    }
}

void CatController::startTimer(bool fast) {
    if (m_timer) {
        m_timer->stop();
        // This may run inside the timer's own firing: keep it alive until the next frame.
        m_retiredTimers.push_back(std::move(m_timer));
    }
    m_timerFast = fast;
    QPointer<CatController> self(this);
    m_timer =
        m_scheduler.repeating(fast ? kFastInterval : kSlowInterval,
                              fast ? kFastTolerance : kSlowTolerance, RunLoopMode::Common, [self] {
                                  if (self)
                                      self->frameTick();
                              });
    m_lastTick = now();
}

void CatController::frameTick() {
    if (m_inFrame)
        return;
    m_inFrame = true;
    m_retiredTimers.clear();

    const double t = now();
    const double prev = m_lastTick;
    m_lastTick = t;
    const double elapsed = t - m_stepStart;

    if (m_step) {
        if (const auto* pose = std::get_if<Pose>(&*m_step)) {
            if (pose->duration && elapsed >= *pose->duration)
                nextStep();
        } else if (const auto* walk = std::get_if<Walk>(&*m_step)) {
            const double dt = std::min(t - prev, kMaxWalkStep);
            const double dx = walk->to.x - m_anchor.x;
            const double dy = walk->to.y - m_anchor.y;
            const double d = std::hypot(dx, dy);
            const double reach = dt * walk->speed;
            if (d <= reach) {
                m_anchor = walk->to;
                placePanel();
                nextStep();
            } else {
                m_anchor = {m_anchor.x + dx / d * reach, m_anchor.y + dy / d * reach};
                placePanel();
            }
        } else if (stepIs<Call>()) {
            nextStep();
        } else if (stepIs<HopToPerch>()) {
            advanceHop(t);
        } else if (stepIs<SwatTab>()) {
            advanceSwat(t);
        }
    }

    updateMouseAndPet(t);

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

    if (stepIs<Walk>() || stepIs<HopToPerch>()) {
        if (!m_timerFast)
            startTimer(true);
    } else {
        const bool fast = m_activity == Activity::held;
        if (fast != m_timerFast)
            startTimer(fast);
    }
    m_inFrame = false;
}

void CatController::updateRendering() {
    const bool draw = m_panel->occlusionVisible() && !m_settings.catHidden() && !m_screensAsleep &&
                      (!m_userAway || m_activity == Activity::chasing || m_returningHome);
    if (draw == m_rendering)
        return;
    m_rendering = draw;
    m_web->setPlaying(draw);
}

void CatController::screensSleepChanged(ScreenNotice notice) {
    m_screensAsleep =
        notice == ScreenNotice::screensDidSleep || notice == ScreenNotice::sessionDidResignActive;
    updateRendering();
}

void CatController::occlusionChanged() {
    updateRendering();
}

CatController::Plan CatController::cheerPlan() {
    return {Pose{QStringLiteral("cheer"), 3.0}, Pose{QStringLiteral("idle"), std::nullopt}};
}
