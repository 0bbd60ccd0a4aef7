#pragma once

#include "platform/Geometry.h"

class CatGround;
class CatStage;
class DeskSettings;

// The cat's panel around its foot point: where the panel sits, which window level it is on,
// the part of it that takes the mouse and when clicks fall through to the windows below.
class CatPanelPlacement {
public:
    CatPanelPlacement(CatStage& stage, const CatGround& ground, const DeskSettings& settings);

    // The cat's foot point on screen.
    Point anchor() const { return m_anchor; }
    // Puts the foot point there and the panel around it.
    void moveTo(Point anchor);
    // Sizes and moves the panel around the foot point, writing only what changed.
    void place();

    // The cat's box around the foot point in renderer units, y down, as the page reports it.
    void setCatBox(const Rect& box) { m_catBox = box; }
    // The screen rectangle in which the cat takes the mouse.
    Rect hitRect() const;
    // The box flipped upwards around the foot point, less a margin that is mostly air.
    static Rect hitRect(Point anchor, const Rect& catBox, double scale);

    // Over normal windows while elevated (a chase and the walk home after it) or when the
    // user keeps the cat on top, else just over the desktop icons.
    void applyLevel(bool elevated);
    // Lets clicks fall through the panel, or not; writes only a change.
    void letMouseThrough(bool through);

private:
    CatStage& m_stage;
    const CatGround& m_ground;
    const DeskSettings& m_settings;
    Point m_anchor;
    Rect m_catBox{-110, -250, 220, 250};
};
