/*
 * Plays a plan step by step: start() takes the queue, nextStep() begins a step, and advance()
 * moves it on each frame until it is over. Positions go to the placement, animations to the
 * renderer, and the strike and the end of a plan to the hooks. Hooks and call steps may start
 * another plan from within, so a generation number tells the code that called them whether its
 * step still stands.
 */
#include "cat/CatStepRunner.h"

#include "cat/CatGround.h"
#include "cat/CatPanelPlacement.h"
#include "cat/CatRenderer.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

// A frame that comes late moves a walking cat by no more than this much time.
constexpr double kMaxWalkStep = 0.1;
// Facing changes only for walks and hops that go somewhere sideways.
constexpr double kFacingThreshold = 3.0;
constexpr double kHopDuration = 0.9;
// The hop's crouch and landing, as parts of its duration.
constexpr double kTakeOff = 0.28;
constexpr double kLanding = 0.72;

// Played with the stored facing; every other pose faces the default way.
bool isMovingAnimation(const QString& name) {
    return name == QLatin1String("walk") || name == QLatin1String("run") ||
           name == QLatin1String("stretch") || name == QLatin1String("hop");
}

} // namespace

CatStepRunner::CatStepRunner(CatRenderer& renderer, CatPanelPlacement& placement,
                             const CatGround& ground, const Clock& clock, Hooks hooks)
    : m_renderer(renderer), m_placement(placement), m_ground(ground), m_clock(clock),
      m_hooks(std::move(hooks)) {}

bool CatStepRunner::posing(const QString& name) const {
    // Between plans there is no step, and the answer is false for any name.
    const auto* pose = m_step ? std::get_if<CatPose>(&*m_step) : nullptr;
    return pose && pose->name == name;
}

void CatStepRunner::start(CatPlan plan) {
    m_queue = std::move(plan);
    m_step.reset();
    // Marks steps of the former plan as outdated for code still waiting on a callback.
    ++m_generation;
    nextStep();
}

void CatStepRunner::nextStep() {
    if (m_queue.isEmpty()) {
        // Cleared before the hook runs, so planEnded sees no running step and may call start()
        // itself.
        m_step.reset();
        m_hooks.planEnded();
        return;
    }
    m_step = m_queue.takeFirst();
    // Read afresh, so time a late frame ran over is not taken from the next step.
    m_stepStart = m_clock.mediaTime();
    m_stepFrom = m_placement.anchor();
    const Point anchor = m_stepFrom;

    if (const auto* pose = std::get_if<CatPose>(&*m_step)) {
        m_renderer.play(pose->name, isMovingAnimation(pose->name) ? m_facing : 1, true);
    } else if (const auto* walk = std::get_if<CatWalk>(&*m_step)) {
        // Facing is -1 towards the right and 1 towards the left. From x 100 to 300 gives -1; to
        // 102 keeps the former facing.
        if (std::abs(walk->to.x - anchor.x) > kFacingThreshold)
            m_facing = anchor.x < walk->to.x ? -1 : 1;
        m_renderer.play(walk->anim, m_facing, true);
        m_hooks.fastFrames(true);
    } else if (const auto* call = std::get_if<CatCall>(&*m_step)) {
        const quint64 generation = m_generation;
        // Copied: the action may replace the plan and with it this step.
        const std::function<void()> action = call->action;
        if (action)
            action();
        // If the action started a plan, its first step already runs; going on here would skip it.
        if (generation == m_generation)
            nextStep();
    } else if (runs<CatHopToPerch>()) {
        startHop();
    } else if (runs<CatSwatTab>()) {
        m_hooks.swatStarts();
    }
}

void CatStepRunner::advance(double now, double previous) {
    if (!m_step)
        return;
    const double elapsed = now - m_stepStart;
    if (const auto* pose = std::get_if<CatPose>(&*m_step)) {
        // A pose without a duration never ends here; only start() replaces it.
        if (pose->duration && elapsed >= *pose->duration)
            nextStep();
    } else if (const auto* walk = std::get_if<CatWalk>(&*m_step)) {
        const Point anchor = m_placement.anchor();
        // At 100 points per second a frame half a second late moves the cat 10 points, not 50.
        const double dt = std::min(now - previous, kMaxWalkStep);
        const double dx = walk->to.x - anchor.x;
        const double dy = walk->to.y - anchor.y;
        const double d = std::hypot(dx, dy);
        const double reach = dt * walk->speed;
        // Also catches a distance of zero, which the division below could not take.
        if (d <= reach) {
            m_placement.moveTo(walk->to);
            nextStep();
        } else {
            m_placement.moveTo({anchor.x + dx / d * reach, anchor.y + dy / d * reach});
        }
    } else if (runs<CatCall>()) {
        nextStep();
    } else if (runs<CatHopToPerch>()) {
        advanceHop(now);
    } else if (runs<CatSwatTab>()) {
        const quint64 generation = m_generation;
        // The paw's landing calls out to the guard loop, which may start another plan.
        const bool over = m_hooks.swatFrame(now, elapsed);
        // A strike that is over moves on only if the landing left this plan in place.
        if (over && generation == m_generation)
            nextStep();
    }
}

Point CatStepRunner::hopPosition(Point from, Point perch, double t, double s) {
    if (t < kTakeOff)
        return from;
    if (t >= kLanding)
        return perch;
    const double u = (t - kTakeOff) / (kLanding - kTakeOff);
    // The arc's extra height, reached halfway. At scale 1 from (0, 0) to (200, 400), h is 150, and
    // t = 0.5 gives u = 0.5 and the point (100, 350).
    const double h = std::abs(perch.y - from.y) * 0.25 + 50 * s;
    return {from.x + u * (perch.x - from.x), from.y + u * (perch.y - from.y) + 4 * u * (1 - u) * h};
}

void CatStepRunner::startHop() {
    // Asked once and kept, so the path stays fixed even if the perch moves during the hop.
    m_hopPerch = m_hooks.hopPerch();
    const Point anchor = m_placement.anchor();
    if (std::abs(m_hopPerch.x - anchor.x) > kFacingThreshold)
        m_facing = anchor.x < m_hopPerch.x ? -1 : 1;
    m_renderer.play(QStringLiteral("hop"), m_facing, true);
    m_hooks.fastFrames(false);
}

void CatStepRunner::advanceHop(double now) {
    // The cat leaves the ground after 0.252 seconds, lands at 0.648 and holds the perch until 0.9.
    // Each position comes from the step's start, so uneven frames don't bend the path.
    const double t = (now - m_stepStart) / kHopDuration;
    if (t >= kTakeOff) {
        const Point p = hopPosition(m_stepFrom, m_hopPerch, t, m_ground.scale());
        if (t < kLanding || !(m_placement.anchor() == p))
            m_placement.moveTo(p);
    }
    if (t >= 1)
        nextStep();
}
