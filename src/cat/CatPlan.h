#pragma once

#include "platform/Geometry.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// What the cat is doing. It comes with each plan and lasts until the next plan replaces it.
enum class CatActivity { idle, sleeping, working, petting, held, chasing, celebrating };

// Play an animation and hold it; without a duration until another plan replaces it.
struct CatPose {
    QString name;
    std::optional<double> duration;
};
// Move the foot point in a straight line, in points per second.
struct CatWalk {
    Point to;
    double speed = 0;
    QString anim;
};
struct CatCall {
    std::function<void()> action;
};
// The chase's own two steps: the jump up beside the tab and the strike at it.
struct CatHopToPerch {};
struct CatSwatTab {};

using CatStep = std::variant<CatPose, CatWalk, CatCall, CatHopToPerch, CatSwatTab>;
// Steps run one after the other.
using CatPlan = QList<CatStep>;

// The pose most plans end in, held until the next plan.
inline CatPose idlePose() {
    return CatPose{QStringLiteral("idle"), std::nullopt};
}

// How long the plan's timed poses hold, together.
inline double posedSeconds(const CatPlan& plan) {
    double held = 0;
    for (const CatStep& step : plan)
        if (const auto* pose = std::get_if<CatPose>(&step); pose && pose->duration)
            held += *pose->duration;
    return held;
}
