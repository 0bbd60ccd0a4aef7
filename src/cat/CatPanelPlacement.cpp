/*
 * Turns the cat's foot point into a panel frame, a mouse rectangle and a window level on the
 * stage. The foot point is the position kept here; the frame and the mouse rectangle are worked
 * out from it with the ground's scale at each use. A new scale therefore reaches the panel only
 * when place() runs again.
 */
#include "cat/CatPanelPlacement.h"

#include "cat/CatGround.h"
#include "cat/CatStage.h"
#include "model/DeskSettings.h"

#include <cmath>

CatPanelPlacement::CatPanelPlacement(CatStage& stage, const CatGround& ground,
                                     const DeskSettings& settings)
    : m_stage(stage), m_ground(ground), m_settings(settings) {}

void CatPanelPlacement::moveTo(Point anchor) {
    m_anchor = anchor;
    place();
}

// At scale 0.5 a foot point of (500, 100) gives a 205 by 160 panel at (398, 90).
void CatPanelPlacement::place() {
    const double s = m_ground.scale();
    const double size = s * 320;
    // Rounded in floating point: a wild size must not reach an integer conversion.
    const Rect frame{std::round(m_anchor.x - 205 * s), std::round(m_anchor.y - 20 * s),
                     std::round(410 * s), std::round(size)};
    const Rect current = m_stage.frame();
    if (current.width == frame.width && current.height == frame.height) {
        if (current.x != frame.x || current.y != frame.y)
            m_stage.setOrigin({frame.x, frame.y});
    } else {
        m_stage.setFrame(frame);
    }
}

Rect CatPanelPlacement::hitRect() const {
    return hitRect(m_anchor, m_catBox, m_ground.scale());
}

Rect CatPanelPlacement::hitRect(Point anchor, const Rect& box, double s) {
    // With y down, maxY is the box's lower edge, so subtracting it gives the bottom of the upward
    // rectangle.
    const Rect r{anchor.x + s * box.minX(), anchor.y - s * box.maxY(), s * box.width,
                 s * box.height};
    return r.insetBy(r.width * 0.12, r.height * 0.06);
}

void CatPanelPlacement::applyLevel(bool elevated) {
    m_stage.setLevel(m_settings.alwaysOnTop() || elevated ? CatLevel::status
                                                          : CatLevel::aboveDesktop);
    // The user's on-top setting raises the level alone; the full-screen bit comes only with
    // elevation.
    const int behavior = elevated ? CatCollection::elevated : CatCollection::resting;
    if (m_stage.collectionBehavior() != behavior)
        m_stage.setCollectionBehavior(behavior);
}

void CatPanelPlacement::letMouseThrough(bool through) {
    if (m_stage.ignoresMouse() != through)
        m_stage.setIgnoresMouse(through);
}
