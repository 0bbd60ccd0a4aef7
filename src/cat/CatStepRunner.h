#pragma once

#include "cat/CatPlan.h"

#include <functional>
#include <optional>

class CatGround;
class CatPanelPlacement;
class CatRenderer;
class Clock;

// Runs the cat's plan one step after the other on the media clock: plays each pose, walks
// and hops the foot point frame by frame, runs the call steps, and leaves the swat to the
// chase. Tells its owner when the plan has run out.
class CatStepRunner {
public:
    struct Hooks {
        // The last step has ended: time for the next plan.
        std::function<void()> planEnded;
        // The cat starts to move: frames should come quickly. A walk restarts the frame
        // timer; a hop only speeds up a slow one.
        std::function<void(bool restart)> fastFrames;
        // The hop is about to start: where it lands.
        std::function<Point()> hopPerch;
        // The swat step starts; then each frame, with the seconds since it started, it
        // answers whether the step is over.
        std::function<void()> swatStarts;
        std::function<bool(double now, double elapsed)> swatFrame;
    };

    CatStepRunner(CatRenderer& renderer, CatPanelPlacement& placement, const CatGround& ground,
                  const Clock& clock, Hooks hooks);

    // Replaces the plan and starts its first step.
    void start(CatPlan plan);
    // Ends the running step and starts the next, or reports the plan run out.
    void nextStep();
    // One frame at `now`; `previous` is the time of the frame before.
    void advance(double now, double previous);

    // The running step, if any.
    const std::optional<CatStep>& current() const { return m_step; }
    template <typename T> bool runs() const { return m_step && std::holds_alternative<T>(*m_step); }
    // The running step is the pose of that name.
    bool posing(const QString& name) const;

    // Where the hop has carried the cat at t (0 to 1 of the hop) from `from`.
    static Point hopPosition(Point from, Point perch, double t, double scale);

private:
    void startHop();
    void advanceHop(double now);

    CatRenderer& m_renderer;
    CatPanelPlacement& m_placement;
    const CatGround& m_ground;
    const Clock& m_clock;
    Hooks m_hooks;

    CatPlan m_queue;
    std::optional<CatStep> m_step;
    double m_stepStart = 0;
    Point m_stepFrom;
    Point m_hopPerch;
    // 1 or -1: the way the last walk or hop went, which moving poses keep.
    int m_facing = 1;
    // Counts the plans started, so a step can tell whether what it called started one.
    quint64 m_generation = 0;
};
