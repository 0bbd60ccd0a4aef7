// The panel around the cat's foot point, on the fake stage: its frame, the hit rectangle,
// the window level and the mouse pass-through, and what is written when.

#include "CatFixture.h"
#include "cat/CatGround.h"

namespace {

// Drives the placement against a stage that counts its writes, so the tests can check both where
// the panel ends up and whether an unchanged value is left alone. The placement is declared last
// because it is built from the stage, the ground and the settings.
class CatPanelPlacementTest : public ::testing::Test {
protected:
    CatPanelPlacementTest() { screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875}); }

    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    DeskSettings settings{prefs}; // cat size 150, always on top
    ScreenGeometry geometry{screens, windows};
    CatGround ground{settings, geometry};
    FakeCatStage stage;
    CatPanelPlacement placement{stage, ground, settings};
};

TEST_F(CatPanelPlacementTest, PanelSitsAroundTheFootPointAndMovesByItsOriginOnly) {
    placement.moveTo({1000, 300});
    // 192 by 150 points, the foot 96.09 from the left and 9.375 above the bottom, rounded.
    EXPECT_EQ(stage.frame(), (Rect{904, 291, 192, 150}));
    EXPECT_EQ(placement.anchor(), (Point{1000, 300}));
    EXPECT_EQ(stage.frameSets, 1);
    EXPECT_EQ(stage.originSets, 0);

    // Nothing has changed since the last move, so neither counter may rise.
    placement.place();
    EXPECT_EQ(stage.frameSets, 1);
    EXPECT_EQ(stage.originSets, 0);

    // The size stays the same, so this must go through the cheaper origin write and leave the
    // frame counter at 1.
    placement.moveTo({1010, 300});
    EXPECT_EQ(stage.frame(), (Rect{914, 291, 192, 150}));
    EXPECT_EQ(stage.frameSets, 1);
    EXPECT_EQ(stage.originSets, 1);

    // A move smaller than the rounding writes nothing.
    placement.moveTo({1010.2, 300});
    EXPECT_EQ(stage.originSets, 1);

    // The new size is picked up by place(), without a move. The width becomes 410 * 0.875 =
    // 358.75, rounded to 359, and a changed size needs a whole frame write.
    settings.setCatSize(280);
    placement.place();
    EXPECT_EQ(stage.frame().height, 280);
    EXPECT_EQ(stage.frame().width, std::round(410 * 280.0 / 320));
    EXPECT_EQ(stage.frameSets, 2);
}

struct RoundCase {
    const char* name;
    double anchorX;
    double originX;
};

// The foot is 96.09375 from the left edge, so the anchor 1000.59375 gives exactly 904.5. The
// negative row tells this rounding from one that takes halves upward: -120.5 must become -121, not
// -120.
TEST_F(CatPanelPlacementTest, PanelOriginRoundsHalvesAwayFromZero) {
    const QList<RoundCase> cases = {
        {"904.5 up", 1000.59375, 905},
        {"904.4 down", 1000.49375, 904},
        {"-120.5 down", -24.40625, -121},
    };
    for (const RoundCase& c : cases) {
        placement.moveTo({c.anchorX, 300});
        EXPECT_EQ(stage.frame().x, c.originX) << c.name;
    }
}

TEST_F(CatPanelPlacementTest, HitRectangleIsTheBoxFlippedUpAndShrunk) {
    // The box has y pointing down from the foot, so -250 to 0 becomes 100 to 350 on the screen.
    // Each side then loses 12 percent of the width, 26.4, and top and bottom 6 percent of the
    // height, 15 each.
    const Rect r = CatPanelPlacement::hitRect({500, 100}, {-110, -250, 220, 250}, 1);
    EXPECT_NEAR(r.x, 416.4, 1e-9);
    EXPECT_NEAR(r.y, 115, 1e-9);
    EXPECT_NEAR(r.width, 167.2, 1e-9);
    EXPECT_NEAR(r.height, 220, 1e-9);
    EXPECT_NEAR(CatPanelPlacement::hitRect({500, 100}, {-50, -100, 100, 100}, 1).width, 76, 1e-9);

    // The placement's own uses the foot point, the box the page reported and the scale.
    placement.moveTo({500, 100});
    // Before any box is reported, the placement uses a default equal to the one tried above.
    EXPECT_EQ(placement.hitRect(),
              CatPanelPlacement::hitRect({500, 100}, {-110, -250, 220, 250}, 150.0 / 320));
    placement.setCatBox({-50, -100, 100, 100});
    EXPECT_EQ(placement.hitRect(),
              CatPanelPlacement::hitRect({500, 100}, {-50, -100, 100, 100}, 150.0 / 320));
}

struct LevelCase {
    const char* name;
    bool alwaysOnTop;
    bool elevated;
    CatLevel level;
    int behavior;
};

// Elevation wins over the always-on-top setting for the level, and it alone selects the collection
// behaviour.
TEST_F(CatPanelPlacementTest, LevelRisesWhenElevatedAndFollowsAlwaysOnTopOtherwise) {
    const QList<LevelCase> cases = {
        {"resting, on top", true, false, CatLevel::status, CatCollection::resting},
        {"resting, not on top", false, false, CatLevel::aboveDesktop, CatCollection::resting},
        {"elevated, not on top", false, true, CatLevel::status, CatCollection::elevated},
        {"elevated, on top", true, true, CatLevel::status, CatCollection::elevated},
    };
    for (const LevelCase& c : cases) {
        settings.setAlwaysOnTop(c.alwaysOnTop);
        placement.applyLevel(c.elevated);
        EXPECT_EQ(stage.level(), c.level) << c.name;
        EXPECT_EQ(stage.collectionBehavior(), c.behavior) << c.name;
    }
}

TEST_F(CatPanelPlacementTest, CollectionBehaviourIsWrittenOnlyWhenItChangesTheLevelEveryTime) {
    placement.applyLevel(false);
    placement.applyLevel(false);
    EXPECT_EQ(stage.behaviorWrites, 0); // the panel starts resting
    // The level is written on each call, even when it is the same as before.
    EXPECT_EQ(stage.levels.size(), 2);
    placement.applyLevel(true);
    placement.applyLevel(true);
    EXPECT_EQ(stage.behaviorWrites, 1);
    EXPECT_EQ(stage.levels.size(), 4);
}

TEST_F(CatPanelPlacementTest, PassThroughIsWrittenOnlyWhenItChanges) {
    placement.letMouseThrough(true); // the panel starts letting the mouse through
    EXPECT_EQ(stage.ignoreWrites, 0);
    placement.letMouseThrough(false);
    placement.letMouseThrough(false);
    EXPECT_EQ(stage.ignoreWrites, 1);
    EXPECT_FALSE(stage.ignoresMouse());
}

} // namespace
