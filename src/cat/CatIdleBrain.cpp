#include "cat/CatIdleBrain.h"

#include "cat/CatGround.h"
#include "platform/RandomSource.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// An untouched cat falls asleep this long after the last interaction.
constexpr double kSleepAfter = 180;

// r may be exactly 1: that still picks the last name, never one past it.
template <std::size_t N> QString pick(const std::array<const char*, N>& names, double r) {
    const double scaled = std::floor(r * static_cast<double>(N));
    const std::size_t i = scaled > 0 ? std::min(static_cast<std::size_t>(scaled), N - 1) : 0;
    return QString::fromLatin1(names[i]);
}

} // namespace

CatIdleBrain::CatIdleBrain(RandomSource& random, const CatGround& ground)
    : m_random(random), m_ground(ground) {}

double CatIdleBrain::draw() const {
    return m_random.unit();
}

double CatIdleBrain::uniform(double a, double b) const {
    return a + draw() * (b - a);
}

std::optional<CatIdleBrain::Decision> CatIdleBrain::decide(const State& state, bool force) const {
    const double t = state.now;
    if (!force && t < state.nextDecision)
        return std::nullopt;
    // Busy with the user or a page, or on the way somewhere: the decision stays due.
    if (state.activity == CatActivity::petting || state.activity == CatActivity::held ||
        state.activity == CatActivity::chasing || state.walking)
        return std::nullopt;

    if (state.focusActive) {
        // A working cat mostly carries on; now and then it stops to think.
        bool keep = false;
        if (state.activity == CatActivity::working && state.stepRuns)
            keep = draw() >= 0.25;
        std::optional<CatPlan> plan;
        if (!keep) {
            if (draw() < 0.3 && state.activity == CatActivity::working) {
                static constexpr std::array<const char*, 3> kThinking{"think", "study", "idle2"};
                plan = CatPlan{CatPose{pick(kThinking, draw()), 6.0},
                               CatPose{QStringLiteral("work"), std::nullopt}};
            } else {
                plan = CatPlan{CatPose{QStringLiteral("work"), std::nullopt}};
            }
        }
        return Decision{std::move(plan), CatActivity::working, t + uniform(40, 80)};
    }

    if (state.activity == CatActivity::sleeping) {
        // Asked early because a plan ran out? The sleep is not over yet.
        if (state.stepRuns && t < state.nextDecision)
            return std::nullopt;
        return Decision{CatPlan{CatPose{QStringLiteral("stretch"), 2.4}, idlePose()},
                        CatActivity::idle, t + uniform(20, 40)};
    }

    if (t - state.lastInteraction > kSleepAfter)
        return Decision{CatPlan{CatPose{QStringLiteral("sleep"), std::nullopt}},
                        CatActivity::sleeping, t + uniform(480, 1200)};

    const double r = draw();
    std::optional<CatPlan> plan;
    if (r < 0.4 && !state.quiet && !state.userAway) {
        const Point target = wanderTarget();
        const double speed = uniform(70, 110);
        plan = CatPlan{CatWalk{target, speed, QStringLiteral("walk")}, idlePose()};
    } else if (r < 0.6) {
        // With a camera on, the cat stays put: the wander share goes to grooming.
        plan = CatPlan{CatPose{QStringLiteral("idle2"), 6.5}, idlePose()};
    } else if (r < 0.75) {
        plan = CatPlan{CatPose{QStringLiteral("idle3"), 8.0}, idlePose()};
    } else if (!(state.stepRuns && state.activity == CatActivity::idle)) {
        plan = CatPlan{idlePose()};
    }
    return Decision{std::move(plan), CatActivity::idle, t + uniform(14, 32)};
}

Point CatIdleBrain::wanderTarget() const {
    const Point home = m_ground.home();
    const double dx = uniform(-280, 280);
    const double dy = uniform(-40, 60);
    return m_ground.clampToScreen({home.x + dx, home.y + dy});
}
