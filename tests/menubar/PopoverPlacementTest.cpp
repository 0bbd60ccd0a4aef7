#include "menubar/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 1280 × 800 primary screen, y up; a 1920 × 1080 one to its right, top edges aligned.
constexpr Rect kPrimary{0, 0, 1280, 800};
constexpr Rect kSecond{1280, -280, 1920, 1080};

bool intersects(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() &&
           inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

struct Case {
    std::string name;
    QList<ScreenInfo> screens;
    PopoverAnchor anchor;
    Point origin;
};

TEST(PopoverPlacement, OffThePanelBesideTheItemAtEveryEdgeAndOnASecondScreen) {
    const Size size{320, 360};
    const QList<Case> cases = {
        {"top panel: below the icon, its right edge on the screen's",
         {{kPrimary, {0, 0, 1280, 774}}},
         {Rect{1200, 776, 22, 22}, std::nullopt},
         {960, 412}},
        {"bottom panel: above the icon",
         {{kPrimary, {0, 30, 1280, 770}}},
         {Rect{1200, 4, 22, 22}, std::nullopt},
         {960, 30}},
        {"bottom panel, the icon left of the middle: centred on it",
         {{kPrimary, {0, 30, 1280, 770}}},
         {Rect{300, 4, 22, 22}, std::nullopt},
         {151, 30}},
        {"left panel: right of the icon, near the screen's bottom",
         {{kPrimary, {40, 0, 1240, 800}}},
         {Rect{9, 100, 22, 22}, std::nullopt},
         {40, 0}},
        {"left panel, an icon half way up: centred beside it",
         {{kPrimary, {40, 0, 1240, 800}}},
         {Rect{9, 400, 22, 22}, std::nullopt},
         {40, 231}},
        {"right panel: left of the icon",
         {{kPrimary, {0, 0, 1240, 800}}},
         {Rect{1249, 700, 22, 22}, std::nullopt},
         {920, 440}},
        {"a tray that reserves nothing at the top: below it, by the nearest edge",
         {{kPrimary, kPrimary}},
         {Rect{1200, 776, 22, 22}, std::nullopt},
         {960, 412}},
        {"the second screen's bottom panel: above the icon, on that screen",
         {{kPrimary, kPrimary}, {kSecond, {1280, -250, 1920, 1050}}},
         {Rect{3100, -277, 22, 22}, std::nullopt},
         {2880, -250}},
        {"no icon geometry: the pointer in the bottom panel",
         {{kPrimary, {0, 30, 1280, 770}}},
         {std::nullopt, Point{1210, 15}},
         {960, 30}},
        {"nothing known: the corner at the end of a bottom panel",
         {{kPrimary, {0, 30, 1280, 770}}},
         {},
         {956, 34}},
        {"nothing known: the corner at the end of a right panel",
         {{kPrimary, {0, 0, 1240, 800}}},
         {},
         {916, 4}},
        {"nothing known, no panel: the top right corner", {{kPrimary, kPrimary}}, {}, {956, 436}},
    };
    for (const Case& c : cases) {
        const Point at = placePopover(c.anchor, size, c.screens);
        EXPECT_EQ(at, c.origin) << c.name << ": got " << at.x << "," << at.y;
        const Rect popover{at.x, at.y, size.width, size.height};
        bool onAScreen = false;
        for (const ScreenInfo& s : c.screens)
            onAScreen = onAScreen || inside(popover, s.visibleFrame);
        EXPECT_TRUE(onAScreen) << c.name << ": off the usable area";
        if (c.anchor.icon) {
            EXPECT_FALSE(intersects(popover, *c.anchor.icon)) << c.name << ": over the icon";
        }
    }
}

TEST(PopoverPlacement, AGrowingPopoverMovesAndStaysOnTheScreen) {
    const QList<ScreenInfo> bottomPanel{{kPrimary, {0, 30, 1280, 770}}};
    const PopoverAnchor icon{Rect{1200, 4, 22, 22}, std::nullopt};
    // The warning rows make it taller; at a top panel it grows down, so it must move up.
    const QList<ScreenInfo> topPanel{{kPrimary, {0, 0, 1280, 774}}};
    const PopoverAnchor topIcon{Rect{1200, 776, 22, 22}, std::nullopt};
    for (double height : {300.0, 366.0, 700.0}) {
        const Point low = placePopover(icon, {320, height}, bottomPanel);
        EXPECT_EQ(low.y, 30) << height;
        const Point high = placePopover(topIcon, {320, height}, topPanel);
        EXPECT_EQ(high.y + height, 772) << height << ": its top hangs 4 below the icon";
    }
    // Taller than the usable area: the top stays on the screen, the rest runs off the bottom.
    const Point tooTall = placePopover(topIcon, {320, 900}, topPanel);
    EXPECT_EQ(tooTall.y + 900, 774);
    // A side panel's icon near the screen's right edge has no room on the right: left of it
    // rather than over it.
    const QList<ScreenInfo> leftPanel{{kPrimary, {40, 0, 1240, 800}}};
    const Rect nearRight{1100, 400, 22, 22};
    const Point flipped = placePopover({nearRight, std::nullopt}, {320, 360}, leftPanel);
    EXPECT_FALSE(intersects({flipped.x, flipped.y, 320, 360}, nearRight));
}

TEST(PopoverPlacement, TheTraysEdgeIsThePanelThatHoldsTheAnchor) {
    // Panels at the top and on the left; each holds its own icons.
    const ScreenInfo two{kPrimary, {40, 0, 1240, 774}};
    EXPECT_EQ(trayEdge(Rect{1200, 776, 22, 22}, two), TrayEdge::top);
    EXPECT_EQ(trayEdge(Rect{9, 300, 22, 22}, two), TrayEdge::left);
    // In the corner both hold: the thinner band is the panel.
    EXPECT_EQ(trayEdge(Rect{20, 785, 1, 1}, two), TrayEdge::top);
    EXPECT_EQ(trayEdge(std::nullopt, two), TrayEdge::left);
    EXPECT_EQ(trayEdge(std::nullopt, {kPrimary, kPrimary}), TrayEdge::top);
    EXPECT_EQ(trayEdge(Rect{640, 10, 1, 1}, {kPrimary, kPrimary}), TrayEdge::bottom);
    // Without a panel, a corner icon hangs from the top or bottom edge, not from the side.
    EXPECT_EQ(trayEdge(Rect{1255, 776, 24, 24}, {kPrimary, kPrimary}), TrayEdge::top);
    EXPECT_EQ(trayEdge(Rect{4, 380, 24, 24}, {kPrimary, kPrimary}), TrayEdge::left);
}

} // namespace
