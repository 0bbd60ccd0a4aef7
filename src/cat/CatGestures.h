#pragma once

#include "cat/CatPlan.h"

#include <functional>
#include <optional>

class CatGround;
class CatPanelPlacement;
class CatStage;
class Clock;
class DeskSettings;
class QMenu;

// The mouse on the cat: a click pleases it, a long press pets it, a drag carries it to a
// new home, the right button opens the menu. Each frame it decides whether the panel takes
// the mouse at all. The handlers read the pointer themselves, never the event.
class CatGestures {
public:
    // Returns a new menu for the right button; the panel deletes it once it has closed.
    using MenuProvider = std::function<QMenu*()>;

    // What the gestures do to the cat they belong to.
    struct Hooks {
        std::function<CatActivity()> activity;
        // Starts a plan; a played plan counts as an interaction and moves the next decision.
        std::function<void(CatPlan, CatActivity)> run;
        std::function<void(CatPlan, CatActivity)> play;
        // The user touched the cat at that media time.
        std::function<void(double now)> touched;
        // The cat decides nothing before that media time.
        std::function<void(double at)> restUntil;
    };

    CatGestures(CatStage& stage, CatPanelPlacement& placement, const CatGround& ground,
                const DeskSettings& settings, const Clock& clock, Hooks hooks);

    void setMenuProvider(MenuProvider provider) { m_menuProvider = std::move(provider); }

    // The four things the panel's mouse view reports.
    void press();
    void drag();
    void release();
    void rightClick();
    // Each frame: the panel takes the mouse only over a shown cat that is not chasing, and
    // a press held long enough pets it. While the user is away nobody moves the pointer:
    // its last place is taken instead of asking the desktop again.
    void frame(double now, bool userAway = false);
    // A chase takes the cat out of the user's hand.
    void letGo();

private:
    CatStage& m_stage;
    CatPanelPlacement& m_placement;
    const CatGround& m_ground;
    const DeskSettings& m_settings;
    const Clock& m_clock;
    Hooks m_hooks;
    MenuProvider m_menuProvider;

    bool m_pressing = false;
    double m_pressedAt = 0;
    bool m_dragging = false;
    Point m_downAt;
    std::optional<Point> m_lastPointer;
    Point m_grabOffset;
};
