// The idle brain: what the cat does when nobody plays with it and no page is chased.

#include "cat/CatController.h"

#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Pose = CatController::Pose;
using Walk = CatController::Walk;

// An untouched cat falls asleep this long after the last interaction.
constexpr double kSleepAfter = 180;

Pose idlePose() {
    return Pose{QStringLiteral("idle"), std::nullopt};
}

// r may be exactly 1: that still picks the last name, never one past it.
template <std::size_t N> QString pick(const std::array<const char*, N>& names, double r) {
    const double scaled = std::floor(r * static_cast<double>(N));
    const std::size_t i = scaled > 0 ? std::min(static_cast<std::size_t>(scaled), N - 1) : 0;
    return QString::fromLatin1(names[i]);
}

} // namespace

void CatController::decide(bool force) {
    const double t = now();
    if (!force && t < m_nextDecision)
        return;
    // Busy with the user or a page, or on the way somewhere: the decision stays due.
    if (m_activity == Activity::petting || m_activity == Activity::held ||
        m_activity == Activity::chasing || stepIs<Walk>())
        return;

    if (m_focusActive && m_focusActive()) {
        // A working cat mostly carries on; now and then it stops to think.
        bool keep = false;
        if (m_activity == Activity::working && m_step)
            keep = draw() >= 0.25;
        if (!keep) {
            if (draw() < 0.3 && m_activity == Activity::working) {
                static constexpr std::array<const char*, 3> kThinking{"think", "study", "idle2"};
                run({Pose{pick(kThinking, draw()), 6.0},
                     Pose{QStringLiteral("work"), std::nullopt}},
                    Activity::working);
            } else {
                run({Pose{QStringLiteral("work"), std::nullopt}}, Activity::working);
            }
        }
        m_nextDecision = t + uniform(40, 80);
        return;
    }

    if (m_activity == Activity::sleeping) {
        // Asked early because a plan ran out? The sleep is not over yet.
        if (m_step && t < m_nextDecision)
            return;
        run({Pose{QStringLiteral("stretch"), 2.4}, idlePose()}, Activity::idle);
        m_nextDecision = t + uniform(20, 40);
        return;
    }

    if (t - m_lastInteraction > kSleepAfter) {
        run({Pose{QStringLiteral("sleep"), std::nullopt}}, Activity::sleeping);
        m_nextDecision = t + uniform(480, 1200);
        return;
    }

    const double r = draw();
    if (r < 0.4 && !m_quiet) {
        const Point target = wanderTarget();
        const double speed = uniform(70, 110);
        run({Walk{target, speed, QStringLiteral("walk")}, idlePose()}, Activity::idle);
    } else if (r < 0.6) {
        // With a camera on, the cat stays put: the wander share goes to grooming.
        run({Pose{QStringLiteral("idle2"), 6.5}, idlePose()}, Activity::idle);
    } else if (r < 0.75) {
        run({Pose{QStringLiteral("idle3"), 8.0}, idlePose()}, Activity::idle);
    } else if (!(m_step && m_activity == Activity::idle)) {
        run({idlePose()}, Activity::idle);
    }
    m_nextDecision = t + uniform(14, 32);
}

Point CatController::wanderTarget() {
    const Point home = clampToScreen(defaultHome());
    const double dx = uniform(-280, 280);
    const double dy = uniform(-40, 60);
    return clampToScreen({home.x + dx, home.y + dy});
}
