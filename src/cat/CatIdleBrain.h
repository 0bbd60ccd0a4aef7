#pragma once

#include "cat/CatPlan.h"

#include <optional>

class CatGround;
class RandomSource;

// What the cat does when nobody plays with it and no page is chased: it wanders about its
// home, plays short idle animations, falls asleep three minutes after the last interaction
// and wakes up later, and during a focus session sits at work, now and then thinking.
// A pure function of the state it is shown and the numbers it draws.
class CatIdleBrain {
public:
    // What the brain looks at.
    struct State {
        CatActivity activity = CatActivity::idle;
        // A step of the plan runs, and whether that step is a walk.
        bool stepRuns = false;
        bool walking = false;
        bool focusActive = false;
        // A camera is in use: the cat stays where it sits.
        bool quiet = false;
        // Nobody has touched the desk for a while and the cat is not drawn: no wandering,
        // which would only move a still picture about.
        bool userAway = false;
        double now = 0;
        double nextDecision = 0;
        double lastInteraction = 0;
    };

    // What the cat does next.
    struct Decision {
        // None: the plan that runs goes on.
        std::optional<CatPlan> plan;
        CatActivity activity = CatActivity::idle;
        double nextDecision = 0;
    };

    CatIdleBrain(RandomSource& random, const CatGround& ground);

    // None when nothing is to be decided: not yet due (unless forced), the cat busy with the
    // user or a page or on a walk, or asleep and asked early. Draws in the order of the rules.
    std::optional<Decision> decide(const State& state, bool force) const;
    // Somewhere about the home, kept on the screen; the horizontal offset is drawn first.
    Point wanderTarget() const;

private:
    double draw() const;
    double uniform(double a, double b) const;

    RandomSource& m_random;
    const CatGround& m_ground;
};
