// Where the cat may stand: the screen band its foot point is kept in, and its home.

#include "cat/CatGround.h"
#include "CatFixture.h"

namespace {

// Checks where the cat's foot point may go and how its size becomes a scale, with fake preferences
// and screens behind a real ScreenGeometry. Each test builds DeskSettings over a preference store
// and a CatGround over those settings and the shared geometry, so values travel from stored keys
// to clamped points. The constructor adds one 1440 by 900 screen, which the clamp test replaces
// and the home test extends. Points are y-up.
class CatGroundTest : public ::testing::Test {
protected:
    CatGroundTest() { screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875}); }

    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    ScreenGeometry geometry{screens, windows};
};

struct ClampCase {
    const char* name;
    QList<Rect> frames;
    Point in;
    Point out;
};

TEST_F(CatGroundTest, ClampKeepsThePointInsideTheScreenBand) {
    const double s = 150.0 / 320;
    // The margins are 120 s at either side, 12 s below and 205 s above. With s = 0.46875 a 1440 by
    // 900 screen allows x from 56.25 to 1383.75 and y from 5.625 to 803.90625. Where the bounds
    // cross, the upper one wins: a width of 100 gives 56.25 and 43.75, and the result is 43.75.
    const QList<ClampCase> cases = {
        {"inside", {{0, 0, 1440, 900}}, {700, 300}, {700, 300}},
        {"beyond the right edge", {{0, 0, 1440, 900}}, {1439, 300}, {1440 - 120 * s, 300}},
        {"below and left", {{0, 0, 1440, 900}}, {-0.5, -0.5}, {120 * s, 12 * s}},
        {"too high", {{0, 0, 1440, 900}}, {700, 899}, {700, 900 - 205 * s}},
        {"too narrow for both x bounds", {{0, 0, 100, 900}}, {50, 300}, {100 - 120 * s, 300}},
        {"too low for both y bounds", {{0, 0, 1440, 90}}, {700, 50}, {700, 90 - 205 * s}},
        {"2 points beyond the second screen goes by the main one",
         {{0, 0, 1440, 900}, {1440, 0, 1000, 900}},
         {2442, 300},
         {1440 - 120 * s, 300}},
    };
    prefs.seed("catSize", 150.0);
    DeskSettings settings(prefs);
    CatGround ground(settings, geometry);
    for (const ClampCase& c : cases) {
        // The ground was built before the loop, so it has to read the screens anew for each case.
        screens.clear();
        for (const Rect& f : c.frames)
            screens.add(f);
        EXPECT_EQ(ground.clampToScreen(c.in), c.out) << c.name;
    }
}

struct ScaleCase {
    const char* name;
    double catSize;
    double scale;
};

TEST_F(CatGroundTest, ScaleIsTheSizeOverThreeHundredTwentyAndNeverNothing) {
    const QList<ScaleCase> cases = {
        {"default", 150, 150.0 / 320},
        {"one unit a point", 320, 1},
        {"zero", 0, 150.0 / 320},
        {"negative", -40, 150.0 / 320},
        {"not a number", std::nan(""), 150.0 / 320},
        {"infinite", std::numeric_limits<double>::infinity(), 150.0 / 320},
    };
    for (const ScaleCase& c : cases) {
        DeskSettings settings(prefs);
        settings.setCatSize(c.catSize);
        EXPECT_DOUBLE_EQ(CatGround(settings, geometry).scale(), c.scale) << c.name;
    }
}

struct HomeCase {
    const char* name;
    std::optional<Point> saved;
    Point home;
};

TEST_F(CatGroundTest, HomeIsTheSavedOneOrTheMainCornerKeptOnItsScreen) {
    screens.add({1440, 0, 1920, 1080}, {1440, 0, 1920, 1050});
    const double s = 150.0 / 320;
    const QList<HomeCase> cases = {
        {"nothing saved: near the lower right of the main screen", std::nullopt, {1210, 26}},
        {"saved", Point{2000, 300}, {2000, 300}},
        {"saved near the second screen's edge", Point{3350, 300}, {3360 - 120 * s, 300}},
        {"saved beyond every screen: back on the main one",
         Point{3400, 300},
         {1440 - 120 * s, 300}},
        {"saved below the screen", Point{700, -40}, {700, 12 * s}},
    };
    for (const HomeCase& c : cases) {
        FakePreferences store;
        // Without a saved point both keys stay absent, and home() falls back to x = 1440 - 230 =
        // 1210 and y = 26.
        if (c.saved) {
            store.seed("homeX", c.saved->x);
            store.seed("homeY", c.saved->y);
        }
        DeskSettings settings(store);
        EXPECT_EQ(CatGround(settings, geometry).home(), c.home) << c.name;
    }
}

TEST_F(CatGroundTest, StoredHomeIsWhatTheSettingsReadBack) {
    DeskSettings settings(prefs);
    CatGround ground(settings, geometry);
    prefs.clearLog();
    ground.storeHome({321.5, 77});
    EXPECT_EQ(prefs.writtenKeys(), (QStringList{"homeX", "homeY"}));
    EXPECT_EQ(settings.savedHome(), (Point{321.5, 77}));
    EXPECT_EQ(ground.home(), (Point{321.5, 77}));
}

} // namespace
