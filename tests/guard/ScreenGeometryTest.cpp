/*
 * Checks how a point is matched to a screen, how a process's front window is found and turned into
 * bottom-up coordinates, and where a tab's handle is estimated to lie. Two fakes hold the screens
 * and windows; tests change them, then ask the geometry object, which also remembers the last
 * screen it found. That memory makes the order of calls matter in the screen tests. The window
 * tests need screens too, since the flip uses the primary height. The tab estimate uses neither
 * fake, only flavor, tab and window.
 */
#include "guard/ScreenGeometry.h"

#include "FakeScreens.h"
#include "FakeWindowList.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Frames = ScreenGeometry::ScreenFrames;
using F = Browser::Flavor;

// Two screens side by side, the second taller; the visible frames differ from the frames.
const ScreenInfo kLeft{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// Coordinates grow upward: the visible frame runs from y 40 to 1055, so 40 points are taken at the
// bottom and 25 at the top.
const ScreenInfo kRight{{1440, 0, 1920, 1080}, {1440, 40, 1920, 1015}};
// Starts at y 900, where kLeft ends, for points that cross kLeft's top edge.
const ScreenInfo kAbove{{0, 900, 1440, 900}, {0, 900, 1440, 880}};

// Keeps the order frame, then visible frame, so one comparison checks both rectangles.
Frames framesOf(const ScreenInfo& s) {
    return {s.frame, s.visibleFrame};
}

// The fixture is built anew for each test, so a screen remembered in one cannot reach the next.
class ScreenGeometryTest : public ::testing::Test {
protected:
    FakeScreens screens;
    FakeWindowList windows;
    // Must stay declared after the fakes it is built from, as members are initialized in that
    // order. Later changes to the fakes show in its answers.
    ScreenGeometry geometry{screens, windows};
};

// ---- Screens

TEST_F(ScreenGeometryTest, ScreenHoldingAPoint) {
    enum class Main { Primary, Right, None };
    const struct {
        const char* scenario;
        QList<ScreenInfo> screens;
        Main main;
        // A screen matches from one point before its edge up to, but not including, one point past
        // it: for kLeft x = -1 and y = 900.9 match, y = 901 does not. Screens are tried in list
        // order, so at x = 1440.5, which both screens accept, the earlier one wins.
        Point point;
        // With no match the main screen is expected, and without a main the first in the list. For
        // (-1, 10) that fallback would be kRight, so kLeft can only come from a match.
        ScreenInfo expected;
    } rows[] = {
        {.scenario = "inside the right screen",
         .screens = {kLeft, kRight},
         .main = Main::Primary,
         .point = {2000, 500},
         .expected = kRight},
        {.scenario = "on the shared border: the earlier screen",
         .screens = {kLeft, kRight},
         .main = Main::Primary,
         .point = {1440, 100},
         .expected = kLeft},
        {.scenario = "half a point past the right edge",
         .screens = {kLeft, kRight},
         .main = Main::Primary,
         .point = {1440.5, 100},
         .expected = kLeft},
        {.scenario = "two points past: the next screen",
         .screens = {kLeft, kRight},
         .main = Main::Primary,
         .point = {1442, 100},
         .expected = kRight},
        {.scenario = "two points past, nothing there: the main",
         .screens = {kLeft},
         .main = Main::Primary,
         .point = {1442, 100},
         .expected = kLeft},
        {.scenario = "nowhere: the main screen",
         .screens = {kLeft, kRight},
         .main = Main::Right,
         .point = {-500, -500},
         .expected = kRight},
        {.scenario = "nowhere and no main: the first",
         .screens = {kRight, kLeft},
         .main = Main::None,
         .point = {-500, -500},
         .expected = kRight},
        {.scenario = "one point left of the left edge",
         .screens = {kRight, kLeft},
         .main = Main::None,
         .point = {-1, 10},
         .expected = kLeft},
        {.scenario = "just under a point past the top",
         .screens = {kLeft, kRight},
         .main = Main::Right,
         .point = {10, 900.9},
         .expected = kLeft},
        {.scenario = "a point past the top is outside",
         .screens = {kLeft, kRight},
         .main = Main::Right,
         .point = {10, 901},
         .expected = kRight},
        {.scenario = "the screen above, by its lower edge",
         .screens = {kLeft, kAbove},
         .main = Main::Primary,
         .point = {10, 901},
         .expected = kAbove},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        // The rows share the fakes, so each one sets both the list and the main screen again.
        screens.setScreens(row.screens);
        if (row.main == Main::None)
            screens.setNoMain();
        else
            screens.setMain(row.main == Main::Right ? std::optional(kRight) : std::nullopt);
        EXPECT_EQ(geometry.screenFrames(row.point), framesOf(row.expected));
        // A screen reached by fallback is remembered just like one that holds the point.
        EXPECT_EQ(geometry.lastScreen(), framesOf(row.expected));
    }
}

// Nothing has been found yet, so there is no last screen to return and both lookups give fixed
// frames, equal in value to kLeft's.
TEST_F(ScreenGeometryTest, WithoutScreensTheFirstLookupGivesTheInitialPair) {
    screens.setNoMain();
    const Frames expected{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
    EXPECT_EQ(geometry.screenFrames({5000, 5000}), expected);
    EXPECT_EQ(geometry.mainScreenFrames(), expected);
}

TEST_F(ScreenGeometryTest, WithoutScreensLookupsGiveTheLastScreenFound) {
    screens.setScreens({kRight});
    // Called only for its effect: kRight becomes the remembered screen.
    geometry.screenFrames({2000, 100});
    screens.clear();
    screens.setNoMain();
    EXPECT_EQ(geometry.screenFrames({0, 0}), framesOf(kRight));
    EXPECT_EQ(geometry.mainScreenFrames(), framesOf(kRight));

    screens.setMain(kAbove);
    // The list is still empty, but a main screen alone is enough to replace kRight as the
    // remembered one.
    geometry.mainScreenFrames();
    screens.setNoMain();
    EXPECT_EQ(geometry.screenFrames({0, 0}), framesOf(kAbove));
}

TEST_F(ScreenGeometryTest, MainScreenElseTheFirst) {
    screens.setScreens({kLeft, kRight});
    screens.setMain(kRight);
    EXPECT_EQ(geometry.mainScreenFrames(), framesOf(kRight));
    screens.setNoMain();
    // kRight was found just before, yet the first listed screen comes ahead of the remembered one.
    EXPECT_EQ(geometry.mainScreenFrames(), framesOf(kLeft));
}

TEST_F(ScreenGeometryTest, PrimaryHeightIsTheFirstScreensElseTheMainsElse900) {
    screens.setScreens({kRight, kLeft});
    screens.setMain(kLeft);
    // The list decides, not the main screen: kRight is first with 1080, while the main is 900
    // high.
    EXPECT_EQ(geometry.primaryScreenHeight(), 1080);
    screens.clear();
    EXPECT_EQ(geometry.primaryScreenHeight(), 900);
    // A main screen 900 high could not be told from the default, so this one is 1080 high.
    screens.setMain(kRight);
    EXPECT_EQ(geometry.primaryScreenHeight(), 1080);
    screens.setNoMain();
    // Back to 900 although 1080 was just returned: the height is not remembered as the frames are.
    EXPECT_EQ(geometry.primaryScreenHeight(), 900);
}

// ---- Front window

WindowInfo window(qint64 pid, int layer, std::optional<double> x, std::optional<double> y,
                  std::optional<double> w, std::optional<double> h) {
    // An empty optional stands for a bound that has no number.
    return {pid, layer, x, y, w, h};
}

TEST_F(ScreenGeometryTest, FrontWindowOfAProcess) {
    constexpr qint64 kPid = 500;
    // Every comparison with NaN is false, so the size test must ask whether the width is above
    // 200; asking whether it is 200 or less would let NaN through.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::optional<double> none;
    const struct {
        const char* scenario;
        QList<WindowInfo> list;
        // A window passes with the right process, layer 0, a width above 200 and a height above
        // 150. The list measures y from the top, the result from the bottom: y 20 and height 151
        // on a 900 screen give 900 - 171 = 729.
        std::optional<Rect> expected;
    } rows[] = {
        {.scenario = "no windows", .list = {}, .expected = std::nullopt},
        {.scenario = "another process",
         .list = {window(501, 0, 0, 0, 800, 600)},
         .expected = std::nullopt},
        {.scenario = "not the normal layer",
         .list = {window(kPid, 3, 0, 0, 800, 600)},
         .expected = std::nullopt},
        {.scenario = "bounds without numbers",
         .list = {window(kPid, 0, none, none, none, none)},
         .expected = std::nullopt},
        {.scenario = "exactly 200 wide",
         .list = {window(kPid, 0, 0, 0, 200, 600)},
         .expected = std::nullopt},
        {.scenario = "exactly 150 high",
         .list = {window(kPid, 0, 0, 0, 800, 150)},
         .expected = std::nullopt},
        {.scenario = "no width",
         .list = {window(kPid, 0, 0, 0, none, 600)},
         .expected = std::nullopt},
        {.scenario = "NaN size",
         .list = {window(kPid, 0, 0, 0, kNaN, 600)},
         .expected = std::nullopt},
        {.scenario = "201 by 151 qualifies",
         .list = {window(kPid, 0, 10, 20, 201, 151)},
         .expected = Rect{10, 900 - 171, 201, 151}},
        {.scenario = "top of a 900 screen, 700 high",
         .list = {window(kPid, 0, 0, 0, 1000, 700)},
         .expected = Rect{0, 200, 1000, 700}},
        {.scenario = "missing x and y count as 0",
         .list = {window(kPid, 0, none, none, 300, 300)},
         .expected = Rect{0, 600, 300, 300}},
        {.scenario = "the first that passes wins",
         .list = {window(kPid, 0, 0, 0, 100, 100), window(501, 0, 5, 5, 900, 900),
                  window(kPid, 25, 6, 6, 900, 900), window(kPid, 0, 100, 50, 800, 600),
                  window(kPid, 0, 0, 0, 1200, 800)},
         .expected = Rect{100, 250, 800, 600}},
    };
    // kLeft comes first, so the flip uses 900 in each row.
    screens.setScreens({kLeft, kRight});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        windows.setWindows(row.list);
        EXPECT_EQ(geometry.frontWindowFrame(kPid), row.expected);
    }
}

TEST_F(ScreenGeometryTest, FrontWindowIsFlippedWithThePrimaryScreensHeight) {
    windows.setWindows({window(7, 0, 1500, 100, 800, 600)});
    screens.setScreens({kRight, kLeft});
    // The first screen's 1080 is used: 1080 - (100 + 600) = 380. Only y changes; x stays 1500.
    EXPECT_EQ(geometry.frontWindowFrame(7), (Rect{1500, 1080 - 700, 800, 600}));
    screens.clear();
    screens.setNoMain();
    // With no screen left the height falls back to 900, which gives 200.
    EXPECT_EQ(geometry.frontWindowFrame(7), (Rect{1500, 900 - 700, 800, 600}));
}

// ---- Tab point

TEST(TabPoint, EstimatesTheActiveTabsHandle) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const Rect wide{0, 0, 1000, 800};
    // Safari tabs share the whole width: tab 3 of 4 in 1000 points from x 200 is at 200 + 2.5 *
    // 250 = 825. The result is raised to 120 from the left edge, then lowered to 60 from the
    // right. The order matters: 150 wide at x 100 gives 175, then 220, then 190.
    const struct {
        const char* scenario;
        // Chromium tabs start 78 points in and share the width less 188, each held between 28 and
        // 240. Four tabs in 1000 get 812 / 4 = 203. Forty would get 20.3, so they take 28, and the
        // last, at 78 + 39.5 * 28 = 1184, is lowered to 940.
        F flavor;
        // The index counts from 1, while the count may be 0. For chromium a window 188 wide then
        // makes the share 0 / 0, and the width must still come out as 28: 78 + 14 = 92.
        qint64 index, count;
        // Arc tabs run downward: 150 below the top, then 34 more for each tab up to the twelfth.
        // Tab 3 under a top of 900 is at 900 - 150 - 68 = 682. Tab 20 under 600 would be at 450 -
        // 374 = 76 and is raised to 80.
        Rect window;
        // For the strips along the top, y is a fixed depth below the window's top: 66 for safari,
        // 20 for chromium, 34 for firefox. The firefox x need only land on the measured tab:
        // 1105.5 lies within 1010 to 1197, whose middle is 1103.5.
        Point expected;
    } rows[] = {
        {.scenario = "safari, one tab",
         .flavor = F::safari,
         .index = 1,
         .count = 1,
         .window = wide,
         .expected = {500, 734}},
        {.scenario = "safari, first of 20 raised to 120",
         .flavor = F::safari,
         .index = 1,
         .count = 20,
         .window = wide,
         .expected = {120, 734}},
        {.scenario = "safari, last of 20 lowered to maxX-60",
         .flavor = F::safari,
         .index = 20,
         .count = 20,
         .window = wide,
         .expected = {940, 734}},
        {.scenario = "safari, third of 4",
         .flavor = F::safari,
         .index = 3,
         .count = 4,
         .window = {200, 100, 1000, 800},
         .expected = {825, 834}},
        {.scenario = "safari, no count counts as one",
         .flavor = F::safari,
         .index = 1,
         .count = 0,
         .window = wide,
         .expected = {500, 734}},
        {.scenario = "safari, narrow: the upper bound wins",
         .flavor = F::safari,
         .index = 1,
         .count = 1,
         .window = {100, 0, 150, 400},
         .expected = {190, 334}},
        {.scenario = "chromium, 4 tabs",
         .flavor = F::chromium,
         .index = 2,
         .count = 4,
         .window = wide,
         .expected = {78 + 1.5 * 203, 780}},
        {.scenario = "chromium, offset window",
         .flavor = F::chromium,
         .index = 1,
         .count = 4,
         .window = {100, 50, 1000, 800},
         .expected = {100 + 78 + 0.5 * 203, 830}},
        {.scenario = "chromium, 40 tabs: 28 wide, lowered",
         .flavor = F::chromium,
         .index = 40,
         .count = 40,
         .window = wide,
         .expected = {940, 780}},
        {.scenario = "chromium, 40 tabs, first",
         .flavor = F::chromium,
         .index = 1,
         .count = 40,
         .window = wide,
         .expected = {92, 780}},
        {.scenario = "chromium, few tabs: 240 wide",
         .flavor = F::chromium,
         .index = 2,
         .count = 2,
         .window = {0, 0, 3000, 800},
         .expected = {438, 780}},
        {.scenario = "chromium, narrower than 188",
         .flavor = F::chromium,
         .index = 1,
         .count = 1,
         .window = {0, 0, 150, 400},
         .expected = {90, 380}},
        {.scenario = "chromium, NaN width becomes 28",
         .flavor = F::chromium,
         .index = 1,
         .count = 0,
         .window = {0, 0, 188, 400},
         .expected = {92, 380}},
        {.scenario = "chromium, no lower bound",
         .flavor = F::chromium,
         .index = 1,
         .count = 1,
         .window = {-50, 0, 100, 400},
         .expected = {-10, 380}},
        {.scenario = "arc, first tab",
         .flavor = F::arc,
         .index = 1,
         .count = 5,
         .window = {100, 100, 800, 800},
         .expected = {220, 750}},
        // Firefox ESR 153 maximized on a 1280 by 800 screen under openbox (its title bar
        // 21 points), as measured on screen: tab 1 of 1 at x 47-267, tab 6 of 6 at
        // 1010-1197, tab 20 of 20 (the strip overflows) at 1099-1169; the tabs at y 25-60
        // from the frame's top.
        {.scenario = "firefox, one tab at its greatest width",
         .flavor = F::firefox,
         .index = 1,
         .count = 1,
         .window = {0, 0, 1280, 800},
         .expected = {156.5, 766}},
        {.scenario = "firefox, sixth of 6 sharing the strip",
         .flavor = F::firefox,
         .index = 6,
         .count = 6,
         .window = {0, 0, 1280, 800},
         .expected = {1105.5, 766}},
        {.scenario = "firefox, last of 20 in the strip's last slot",
         .flavor = F::firefox,
         .index = 20,
         .count = 20,
         .window = {0, 0, 1280, 800},
         .expected = {1134, 766}},
        {.scenario = "firefox, second of 30 at its least width",
         .flavor = F::firefox,
         .index = 2,
         .count = 30,
         .window = {100, 50, 1000, 700},
         .expected = {258, 716}},
        {.scenario = "arc, third tab",
         .flavor = F::arc,
         .index = 3,
         .count = 5,
         .window = {100, 100, 800, 800},
         .expected = {220, 682}},
        {.scenario = "arc, tab 13 sits with tab 12",
         .flavor = F::arc,
         .index = 13,
         .count = 30,
         .window = {0, 0, 800, 1200},
         .expected = {120, 676}},
        {.scenario = "arc, tab 20 raised to minY+80",
         .flavor = F::arc,
         .index = 20,
         .count = 30,
         .window = {0, 0, 800, 600},
         .expected = {120, 80}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        const TabInfo tab{QUrl("https://a.example/"), row.index, row.count};
        const Point p = ScreenGeometry::tabPoint(row.flavor, tab, row.window);
        // Allows for rounding in the last digits, since tab widths come from divisions.
        EXPECT_DOUBLE_EQ(p.x, row.expected.x);
        EXPECT_DOUBLE_EQ(p.y, row.expected.y);
    }
    // A window without a number gives no number, and nothing worse.
    const Point p = ScreenGeometry::tabPoint(F::chromium, {QUrl("https://a.example/"), 1, 1},
                                             {0, 0, kNaN, 400});
    // Only y is compared, 400 - 20: x depends on the width, and NaN is not equal even to itself.
    EXPECT_EQ(p.y, 380);
    const Point f =
        ScreenGeometry::tabPoint(F::firefox, {QUrl("https://a.example/"), 1, 1}, {0, 0, kNaN, 400});
    // Firefox takes its own path to the width, so it is checked as well: 400 - 34.
    EXPECT_EQ(f.y, 366);
}

} // namespace
