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
const ScreenInfo kRight{{1440, 0, 1920, 1080}, {1440, 40, 1920, 1015}};
const ScreenInfo kAbove{{0, 900, 1440, 900}, {0, 900, 1440, 880}};

Frames framesOf(const ScreenInfo& s) {
    return {s.frame, s.visibleFrame};
}

class ScreenGeometryTest : public ::testing::Test {
protected:
    FakeScreens screens;
    FakeWindowList windows;
    ScreenGeometry geometry{screens, windows};
};

// ---- Screens

TEST_F(ScreenGeometryTest, ScreenHoldingAPoint) {
    enum class Main { Primary, Right, None };
    const struct {
        const char* scenario;
        QList<ScreenInfo> screens;
        Main main;
        Point point;
        ScreenInfo expected;
    } rows[] = {
        {"inside the right screen", {kLeft, kRight}, Main::Primary, {2000, 500}, kRight},
        {"on the shared border: the earlier screen",
         {kLeft, kRight},
         Main::Primary,
         {1440, 100},
         kLeft},
        {"half a point past the right edge", {kLeft, kRight}, Main::Primary, {1440.5, 100}, kLeft},
        {"two points past: the next screen", {kLeft, kRight}, Main::Primary, {1442, 100}, kRight},
        {"two points past, nothing there: the main", {kLeft}, Main::Primary, {1442, 100}, kLeft},
        {"nowhere: the main screen", {kLeft, kRight}, Main::Right, {-500, -500}, kRight},
        {"nowhere and no main: the first", {kRight, kLeft}, Main::None, {-500, -500}, kRight},
        {"one point left of the left edge", {kRight, kLeft}, Main::None, {-1, 10}, kLeft},
        {"just under a point past the top", {kLeft, kRight}, Main::Right, {10, 900.9}, kLeft},
        {"a point past the top is outside", {kLeft, kRight}, Main::Right, {10, 901}, kRight},
        {"the screen above, by its lower edge", {kLeft, kAbove}, Main::Primary, {10, 901}, kAbove},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        screens.setScreens(row.screens);
        if (row.main == Main::None)
            screens.setNoMain();
        else
            screens.setMain(row.main == Main::Right ? std::optional(kRight) : std::nullopt);
        EXPECT_EQ(geometry.screenFrames(row.point), framesOf(row.expected));
        EXPECT_EQ(geometry.lastScreen(), framesOf(row.expected));
    }
}

TEST_F(ScreenGeometryTest, WithoutScreensTheFirstLookupGivesTheInitialPair) {
    screens.setNoMain();
    const Frames expected{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
    EXPECT_EQ(geometry.screenFrames({5000, 5000}), expected);
    EXPECT_EQ(geometry.mainScreenFrames(), expected);
}

TEST_F(ScreenGeometryTest, WithoutScreensLookupsGiveTheLastScreenFound) {
    screens.setScreens({kRight});
    geometry.screenFrames({2000, 100});
    screens.clear();
    screens.setNoMain();
    EXPECT_EQ(geometry.screenFrames({0, 0}), framesOf(kRight));
    EXPECT_EQ(geometry.mainScreenFrames(), framesOf(kRight));

    screens.setMain(kAbove);
    geometry.mainScreenFrames();
    screens.setNoMain();
    EXPECT_EQ(geometry.screenFrames({0, 0}), framesOf(kAbove));
}

TEST_F(ScreenGeometryTest, MainScreenElseTheFirst) {
    screens.setScreens({kLeft, kRight});
    screens.setMain(kRight);
    EXPECT_EQ(geometry.mainScreenFrames(), framesOf(kRight));
    screens.setNoMain();
    EXPECT_EQ(geometry.mainScreenFrames(), framesOf(kLeft));
}

TEST_F(ScreenGeometryTest, PrimaryHeightIsTheFirstScreensElseTheMainsElse900) {
    screens.setScreens({kRight, kLeft});
    screens.setMain(kLeft);
    EXPECT_EQ(geometry.primaryScreenHeight(), 1080);
    screens.clear();
    EXPECT_EQ(geometry.primaryScreenHeight(), 900);
    screens.setMain(kRight);
    EXPECT_EQ(geometry.primaryScreenHeight(), 1080);
    screens.setNoMain();
    EXPECT_EQ(geometry.primaryScreenHeight(), 900);
}

// ---- Front window

WindowInfo window(qint64 pid, int layer, std::optional<double> x, std::optional<double> y,
                  std::optional<double> w, std::optional<double> h) {
    return {pid, layer, x, y, w, h};
}

TEST_F(ScreenGeometryTest, FrontWindowOfAProcess) {
    constexpr qint64 kPid = 500;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::optional<double> none;
    const struct {
        const char* scenario;
        QList<WindowInfo> list;
        std::optional<Rect> expected;
    } rows[] = {
        {"no windows", {}, std::nullopt},
        {"another process", {window(501, 0, 0, 0, 800, 600)}, std::nullopt},
        {"not the normal layer", {window(kPid, 3, 0, 0, 800, 600)}, std::nullopt},
        {"bounds without numbers", {window(kPid, 0, none, none, none, none)}, std::nullopt},
        {"exactly 200 wide", {window(kPid, 0, 0, 0, 200, 600)}, std::nullopt},
        {"exactly 150 high", {window(kPid, 0, 0, 0, 800, 150)}, std::nullopt},
        {"no width", {window(kPid, 0, 0, 0, none, 600)}, std::nullopt},
        {"NaN size", {window(kPid, 0, 0, 0, kNaN, 600)}, std::nullopt},
        {"201 by 151 qualifies",
         {window(kPid, 0, 10, 20, 201, 151)},
         Rect{10, 900 - 171, 201, 151}},
        {"top of a 900 screen, 700 high",
         {window(kPid, 0, 0, 0, 1000, 700)},
         Rect{0, 200, 1000, 700}},
        {"missing x and y count as 0",
         {window(kPid, 0, none, none, 300, 300)},
         Rect{0, 600, 300, 300}},
        {"the first that passes wins",
         {window(kPid, 0, 0, 0, 100, 100), window(501, 0, 5, 5, 900, 900),
          window(kPid, 25, 6, 6, 900, 900), window(kPid, 0, 100, 50, 800, 600),
          window(kPid, 0, 0, 0, 1200, 800)},
         Rect{100, 250, 800, 600}},
    };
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
    EXPECT_EQ(geometry.frontWindowFrame(7), (Rect{1500, 1080 - 700, 800, 600}));
    screens.clear();
    screens.setNoMain();
    EXPECT_EQ(geometry.frontWindowFrame(7), (Rect{1500, 900 - 700, 800, 600}));
}

// ---- Tab point

TEST(TabPoint, EstimatesTheActiveTabsHandle) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const Rect wide{0, 0, 1000, 800};
    const struct {
        const char* scenario;
        F flavor;
        qint64 index, count;
        Rect window;
        Point expected;
    } rows[] = {
        {"safari, one tab", F::safari, 1, 1, wide, {500, 734}},
        {"safari, first of 20 raised to 120", F::safari, 1, 20, wide, {120, 734}},
        {"safari, last of 20 lowered to maxX-60", F::safari, 20, 20, wide, {940, 734}},
        {"safari, third of 4", F::safari, 3, 4, {200, 100, 1000, 800}, {825, 834}},
        {"safari, no count counts as one", F::safari, 1, 0, wide, {500, 734}},
        {"safari, narrow: the upper bound wins", F::safari, 1, 1, {100, 0, 150, 400}, {190, 334}},
        {"chromium, 4 tabs", F::chromium, 2, 4, wide, {78 + 1.5 * 203, 780}},
        {"chromium, offset window",
         F::chromium,
         1,
         4,
         {100, 50, 1000, 800},
         {100 + 78 + 0.5 * 203, 830}},
        {"chromium, 40 tabs: 28 wide, lowered", F::chromium, 40, 40, wide, {940, 780}},
        {"chromium, 40 tabs, first", F::chromium, 1, 40, wide, {92, 780}},
        {"chromium, few tabs: 240 wide", F::chromium, 2, 2, {0, 0, 3000, 800}, {438, 780}},
        {"chromium, narrower than 188", F::chromium, 1, 1, {0, 0, 150, 400}, {90, 380}},
        {"chromium, NaN width becomes 28", F::chromium, 1, 0, {0, 0, 188, 400}, {92, 380}},
        {"chromium, no lower bound", F::chromium, 1, 1, {-50, 0, 100, 400}, {-10, 380}},
        {"arc, first tab", F::arc, 1, 5, {100, 100, 800, 800}, {220, 750}},
        {"arc, third tab", F::arc, 3, 5, {100, 100, 800, 800}, {220, 682}},
        {"arc, tab 13 sits with tab 12", F::arc, 13, 30, {0, 0, 800, 1200}, {120, 676}},
        {"arc, tab 20 raised to minY+80", F::arc, 20, 30, {0, 0, 800, 600}, {120, 80}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        const TabInfo tab{QUrl("https://a.example/"), row.index, row.count};
        const Point p = ScreenGeometry::tabPoint(row.flavor, tab, row.window);
        EXPECT_DOUBLE_EQ(p.x, row.expected.x);
        EXPECT_DOUBLE_EQ(p.y, row.expected.y);
    }
    // A window without a number gives no number, and nothing worse.
    const Point p = ScreenGeometry::tabPoint(F::chromium, {QUrl("https://a.example/"), 1, 1},
                                             {0, 0, kNaN, 400});
    EXPECT_EQ(p.y, 380);
}

} // namespace
