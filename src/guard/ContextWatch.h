#pragma once

#include <functional>
#include <limits>
#include <memory>

class Cameras;
class Clock;
class RepeatingTimer;
class Scheduler;

// Tells whether the user is in a video call, as far as the cameras tell: any camera in
// use by any process. A call is assumed for a while after the camera was last seen in
// use, so a camera switched off for a moment does not flip the state. Only while the
// "quiet on calls" setting is on.
class ContextWatch {
public:
    static constexpr double kInterval = 3.0;
    static constexpr double kTolerance = 0.5;
    // Seconds a call is still assumed after the last check that saw a camera in use.
    static constexpr double kGrace = 120.0;

    ContextWatch(Cameras& cameras, Scheduler& scheduler, const Clock& clock,
                 std::function<bool()> quietOnCalls);
    ~ContextWatch();
    ContextWatch(const ContextWatch&) = delete;
    ContextWatch& operator=(const ContextWatch&) = delete;

    // The one watch the program uses, owned by the DeskCore (guard/DeskCore.h).
    static ContextWatch& shared();

    // Starts the periodic check and checks at once. Called once, at launch.
    void start();
    // One check; the timer runs it.
    void check();

    bool inCall() const { return m_inCall; }
    // Whether any camera of the machine runs somewhere.
    bool cameraInUse() const;

    // Called with the new value whenever inCall changes.
    std::function<void(bool)> onChange;

private:
    void set(bool inCall);

    Cameras& m_cameras;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    std::function<bool()> m_quietOnCalls;
    bool m_inCall = false;
    std::unique_ptr<RepeatingTimer> m_timer;
    double m_lastBusy = -std::numeric_limits<double>::infinity();
};
