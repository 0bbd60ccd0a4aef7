#include "guard/ContextWatch.h"

#include "model/DeskSettings.h"
#include "platform/Cameras.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

ContextWatch::ContextWatch(Cameras& cameras, Scheduler& scheduler, const Clock& clock,
                           std::function<bool()> quietOnCalls)
    : m_cameras(cameras), m_scheduler(scheduler), m_clock(clock),
      m_quietOnCalls(std::move(quietOnCalls)) {}

ContextWatch::~ContextWatch() = default;

void ContextWatch::start() {
    // Common mode: a call can start or end while a menu is open. The timer is ours,
    // so it dies with the watch and never calls into a dead one.
    m_timer =
        m_scheduler.repeating(kInterval, kTolerance, RunLoopMode::Common, [this] { check(); });
    check();
}

void ContextWatch::check() {
    if (!m_quietOnCalls || !m_quietOnCalls()) {
        // No probing while the setting is off; lastBusy stays, so turning the setting
        // back on soon after a call picks the call up again.
        set(false);
        return;
    }
    const double now = m_clock.wallTime();
    if (cameraInUse())
        m_lastBusy = now;
    set(now - m_lastBusy < kGrace);
}

bool ContextWatch::cameraInUse() const {
    for (const CameraDevice& device : m_cameras.devices())
        if (device.inUseSomewhere)
            return true;
    return false;
}

void ContextWatch::set(bool inCall) {
    if (inCall == m_inCall)
        return;
    m_inCall = inCall;
    if (onChange)
        onChange(inCall);
}
