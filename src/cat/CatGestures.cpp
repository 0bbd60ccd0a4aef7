/*
 * Turns the panel's mouse reports and the frame clock into moves and plans for the cat. A press
 * only records where and when it began; later calls settle its meaning: drag() once the pointer
 * leaves the slop, frame() once it has lasted long enough, release() otherwise. Pressing and
 * dragging are never both set, and a chase overrides the lot.
 */
#include "cat/CatGestures.h"

#include "cat/CatGround.h"
#include "cat/CatPanelPlacement.h"
#include "cat/CatStage.h"
#include "model/DeskSettings.h"
#include "platform/Clock.h"

#include <cmath>

namespace {

// A press held this long without moving pets the cat.
constexpr double kLongPress = 0.35;
// A press that moves further than this is a drag.
constexpr double kDragSlop = 4.0;
// After a drop the cat sits still for a while before it decides anything.
constexpr double kRestAfterDrop = 25;

} // namespace

CatGestures::CatGestures(CatStage& stage, CatPanelPlacement& placement, const CatGround& ground,
                         const DeskSettings& settings, const Clock& clock, Hooks hooks)
    : m_stage(stage), m_placement(placement), m_ground(ground), m_settings(settings),
      m_clock(clock), m_hooks(std::move(hooks)) {}

void CatGestures::press() {
    const Point m = m_stage.mouseLocation();
    const Point anchor = m_placement.anchor();
    m_downAt = m;
    // Keeps the grabbed spot under the pointer: foot point (500, 100) seized at (510, 140) gives
    // (-10, -40), so a pointer at (600, 150) puts the foot at (590, 110).
    m_grabOffset = {anchor.x - m.x, anchor.y - m.y};
    m_dragging = false;
    m_pressing = true;
    m_pressedAt = m_clock.mediaTime();
}

void CatGestures::drag() {
    if (m_hooks.activity() == CatActivity::chasing)
        return;
    const Point m = m_stage.mouseLocation();
    if (!m_dragging) {
        // Measured from the press, not the last report: (3, 2) away is about 3.6 and still a
        // press, (3, 3) about 4.2 and a drag.
        if (std::hypot(m.x - m_downAt.x, m.y - m_downAt.y) <= kDragSlop)
            return;
        // Ends the press, so frame() cannot start petting a carried cat.
        m_pressing = false;
        m_dragging = true;
        m_stage.pushClosedHand();
        m_hooks.run({CatPose{QStringLiteral("annoyed"), std::nullopt}}, CatActivity::held);
    }
    m_placement.moveTo({m.x + m_grabOffset.x, m.y + m_grabOffset.y});
}

void CatGestures::release() {
    m_pressing = false;
    // Read before any new plan replaces it, as it chooses the reaction below.
    const CatActivity activity = m_hooks.activity();
    // Leaves before the cursor is popped, so a chase that interrupts a drag has to call letGo()
    // itself.
    if (activity == CatActivity::chasing)
        return;
    m_hooks.touched(m_clock.mediaTime());
    if (m_dragging) {
        m_dragging = false;
        m_stage.popCursor();
        // Clamped first, so the stored home is where the cat really stands.
        m_placement.moveTo(m_ground.clampToScreen(m_placement.anchor()));
        m_ground.storeHome(m_placement.anchor());
        m_hooks.run({idlePose()}, CatActivity::idle);
        m_hooks.restUntil(m_clock.mediaTime() + kRestAfterDrop);
        return;
    }
    if (activity == CatActivity::sleeping)
        m_hooks.play({CatPose{QStringLiteral("stretch"), 2.4},
                      CatPose{QStringLiteral("happy"), 1.4}, idlePose()},
                     CatActivity::celebrating);
    else if (activity == CatActivity::petting)
        m_hooks.play({CatPose{QStringLiteral("happy"), 1.4}, idlePose()}, CatActivity::celebrating);
    else
        m_hooks.play({CatPose{QStringLiteral("pet"), 1.8}, CatPose{QStringLiteral("happy"), 1.2},
                      idlePose()},
                     CatActivity::celebrating);
}

void CatGestures::rightClick() {
    if (!m_menuProvider)
        return;
    if (QMenu* menu = m_menuProvider())
        m_stage.popUpMenu(menu);
}

void CatGestures::frame(double now, bool userAway) {
    const CatActivity activity = m_hooks.activity();
    const auto pointer = [&] {
        if (!userAway || !m_lastPointer)
            m_lastPointer = m_stage.mouseLocation();
        return *m_lastPointer;
    };
    const bool takesNoMouse = m_settings.catHidden() || activity == CatActivity::chasing;
    // A hidden or chasing cat short-circuits this, and the pointer is not read.
    const bool through = takesNoMouse || !m_placement.hitRect().contains(pointer());
    // Mouse taking stays as it was during a press or drag, even if the pointer leaves the cat's
    // box.
    if (!m_pressing && !m_dragging) {
        m_stage.setMouseRegion(takesNoMouse ? std::nullopt
                                            : std::optional<Rect>(m_placement.hitRect()));
        m_placement.letMouseThrough(through);
    }

    // The petting check keeps later frames of the same press from restarting the pose.
    if (m_pressing && !m_dragging && activity != CatActivity::petting &&
        activity != CatActivity::chasing && now - m_pressedAt > kLongPress) {
        m_hooks.touched(now);
        m_hooks.run({CatPose{QStringLiteral("pet"), std::nullopt}}, CatActivity::petting);
    }
}

void CatGestures::letGo() {
    // Only a started drag pushed the closed hand, so only then is it popped.
    if (m_dragging) {
        m_dragging = false;
        m_stage.popCursor();
    }
    m_pressing = false;
}
