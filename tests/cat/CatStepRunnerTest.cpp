// The step runner alone: poses, walks, call steps and the hop, frame by frame on the fake
// clock, with the chase's side of the swat and the owner's timer played by the test.

#include "cat/CatStepRunner.h"
#include "CatFixture.h"
#include "cat/CatGround.h"

namespace {

// Drives a CatStepRunner by hand through plans of steps and checks what reaches the fake renderer,
// the panel's position and the hooks. A test calls start() with a plan, which begins the first
// step at once; frame() then moves the clock and hands the new and the previous time to advance().
// The hooks record calls and answer from perch and swatFrame, which a test may change after the
// runner is built. The runner is declared last because it is built from the members above it. The
// cat starts at (1210, 26).
class CatStepRunnerTest : public ::testing::Test {
protected:
    CatStepRunnerTest() {
        screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875});
        placement.moveTo({1210, 26});
    }

    CatStepRunner::Hooks hooks() {
        CatStepRunner::Hooks h;
        h.planEnded = [this] { ++plansEnded; };
        h.fastFrames = [this](bool restart) { fastFrames.push_back(restart); };
        h.hopPerch = [this] { return perch; };
        h.swatStarts = [this] { ++swatsStarted; };
        h.swatFrame = [this](double, double elapsed) { return swatFrame(elapsed); };
        return h;
    }

    // One frame, `dt` seconds after the one before.
    void frame(double dt) {
        const double previous = clock.mediaTime();
        clock.advance(dt);
        runner.advance(clock.mediaTime(), previous);
    }
    // Frames of 1/60 s until the running step is the pose `name`, at most `limit` seconds.
    void framesUntilPose(const QString& name, double limit = 10) {
        // The limit keeps a step that does not end from hanging the test. The call then returns
        // without the pose, and the checks after it have to notice.
        for (double t = 0; !runner.posing(name) && t < limit; t += 1.0 / 60)
            frame(1.0 / 60);
    }
    Point anchor() const { return placement.anchor(); }

    FakeClock clock;
    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    DeskSettings settings{prefs};
    ScreenGeometry geometry{screens, windows};
    CatGround ground{settings, geometry};
    FakeCatStage stage;
    FakeCatRenderer web;
    CatPanelPlacement placement{stage, ground, settings};

    int plansEnded = 0;
    QList<bool> fastFrames;
    Point perch;
    int swatsStarted = 0;
    std::function<bool(double)> swatFrame = [](double) { return false; };
    CatStepRunner runner{web, placement, ground, clock, hooks()};
};

TEST_F(CatStepRunnerTest, WalkFacingChangesOnlyBeyondThreePoints) {
    // A moving pose shows the facing kept from the walk before.
    runner.start({CatWalk{{1213, 26}, 100, "walk"}, CatPose{"stretch", {}}});
    EXPECT_EQ(web.last().name, "walk");
    EXPECT_EQ(web.last().facing, 1);
    framesUntilPose("stretch");
    EXPECT_EQ(web.last().facing, 1);
    // The first walk covers 3 points, from 1210 to 1213, and leaves the facing at 1. This one
    // covers 3.5, from 1213 to 1216.5, and turns it to -1, the side of larger x.
    runner.start({CatWalk{{1216.5, 26}, 100, "walk"}, CatPose{"stretch", {}}});
    EXPECT_EQ(web.last().name, "walk");
    EXPECT_EQ(web.last().facing, -1);
    framesUntilPose("stretch");
    EXPECT_EQ(web.last().facing, -1);
    // Every walk restarts the frame timer fast.
    EXPECT_EQ(fastFrames, (QList<bool>{true, true}));
}

TEST_F(CatStepRunnerTest, PosesLeaveTheStoredFacingAloneAndOnlyMovingOnesUseIt) {
    runner.start({CatWalk{{1300, 26}, 400, "walk"}, CatPose{"happy", 0.5}, CatPose{"stretch", 0.5},
                  idlePose()});
    framesUntilPose("idle");
    ASSERT_EQ(web.names(), (QStringList{"walk", "happy", "stretch", "idle"}));
    // The walk to larger x stores -1. Happy is shown with 1 all the same, and stretch after it
    // gets the stored -1 back, so a still pose must not overwrite the stored facing.
    EXPECT_EQ(web.plays[0].facing, -1);
    EXPECT_EQ(web.plays[1].facing, 1);
    EXPECT_EQ(web.plays[2].facing, -1);
    EXPECT_EQ(web.plays[3].facing, 1);
    for (const auto& p : web.plays)
        EXPECT_TRUE(p.restart) << p.name.toStdString();
}

TEST_F(CatStepRunnerTest, WalkMovesTheFootPointAndEndsExactlyAtItsPoint) {
    runner.start({CatWalk{{1199, 26}, 120, "walk"}, idlePose()});
    frame(1.0 / 60);
    EXPECT_NEAR(anchor().x, 1208, 1e-9);
    EXPECT_EQ(stage.frameSets + stage.originSets, 2); // placed at the start and once now
    // At 120 points a second a frame moves the cat 2 points, so five frames reach 1200. A sixth
    // full one would overshoot to 1198; it stops at 1199 instead, and idle starts within that same
    // frame.
    for (int i = 0; i < 4; ++i)
        frame(1.0 / 60);
    EXPECT_NEAR(anchor().x, 1200, 1e-9);
    EXPECT_TRUE(runner.runs<CatWalk>());
    frame(1.0 / 60);
    EXPECT_EQ(anchor(), (Point{1199, 26}));
    EXPECT_TRUE(runner.posing("idle"));
}

TEST_F(CatStepRunnerTest, LateFrameMovesAWalkingCatByATenthOfASecondOnly) {
    runner.start({CatWalk{{300, 26}, 100, "walk"}, idlePose()});
    // Half a second at 100 points a second would be 50 points. The walk counts at most 0.1 s of
    // it, which gives 10.
    frame(0.5);
    EXPECT_DOUBLE_EQ(anchor().x, 1210 - 10);
}

TEST_F(CatStepRunnerTest, PoseWithDurationEndsAtTheFirstFrameAfterIt) {
    runner.start({CatPose{"stretch", 2.4}, idlePose()});
    frame(2.39);
    EXPECT_TRUE(runner.posing("stretch"));
    frame(0.02);
    EXPECT_TRUE(runner.posing("idle"));
    // Without a duration a pose holds until the next plan.
    frame(1000);
    EXPECT_TRUE(runner.posing("idle"));
    EXPECT_EQ(plansEnded, 0);
}

TEST_F(CatStepRunnerTest, LastStepEndingReportsThePlanRunOut) {
    runner.start({CatPose{"happy", 1.0}});
    frame(0.9);
    EXPECT_EQ(plansEnded, 0);
    frame(0.15);
    EXPECT_EQ(plansEnded, 1);
    EXPECT_FALSE(runner.current());
    // An empty plan has run out at once.
    runner.start({});
    EXPECT_EQ(plansEnded, 2);
}

TEST_F(CatStepRunnerTest, CallStepRunsItsActionAndGoesOn) {
    int calls = 0;
    // The call runs inside start(), and happy begins before start() returns, with no frame in
    // between. The call itself plays nothing.
    runner.start({CatCall{[&] { ++calls; }}, CatPose{"happy", {}}});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(runner.posing("happy"));
    EXPECT_EQ(web.names(), (QStringList{"happy"}));
}

TEST_F(CatStepRunnerTest, CallStepThatStartsAPlanLeavesTheNewPlanRunning) {
    // The inner start() replaces the plan while the outer one is still in its call step. When the
    // call returns, the runner has to see that the plan changed, or it would carry on with happy
    // or skip past proud.
    runner.start({CatCall{[&] { runner.start({CatPose{"proud", 1.0}}); }}, CatPose{"happy", {}}});
    EXPECT_EQ(web.names(), (QStringList{"proud"}));
    EXPECT_TRUE(runner.posing("proud"));
    // Nothing of the old plan is left to follow it.
    frame(1.1);
    EXPECT_EQ(plansEnded, 1);
    EXPECT_EQ(web.names(), (QStringList{"proud"}));
}

TEST_F(CatStepRunnerTest, HopFollowsAParabolaAboveTheStraightLine) {
    // The third argument is the share of the hop that is done, not seconds. At 0.5 the straight
    // line is at (200, 250), and the arc lifts it by 150 to y 400. At 0.1 the cat has not left the
    // ground, and at 0.72 it has landed.
    EXPECT_EQ(CatStepRunner::hopPosition({100, 50}, {300, 450}, 0.1, 1), (Point{100, 50}));
    EXPECT_EQ(CatStepRunner::hopPosition({100, 50}, {300, 450}, 0.5, 1), (Point{200, 400}));
    EXPECT_EQ(CatStepRunner::hopPosition({100, 50}, {300, 450}, 0.72, 1), (Point{300, 450}));
}

TEST_F(CatStepRunnerTest, HopCrouchesJumpsLandsOnThePerchAndGoesOn) {
    DeskSettings big(prefs);
    // Size 320 makes the scale 1, so the positions match those hopPosition gives with 1 as its
    // last argument.
    big.setCatSize(320.0);
    CatGround bigGround(big, geometry);
    CatPanelPlacement bigPlacement(stage, bigGround, big);
    CatStepRunner hopper(web, bigPlacement, bigGround, clock, hooks());
    bigPlacement.moveTo({100, 50});
    perch = {300, 450};

    hopper.start({CatHopToPerch{}, CatPose{"swat-ready", {}}});
    EXPECT_EQ(web.last().name, "hop");
    EXPECT_EQ(web.last().facing, -1); // towards larger x
    EXPECT_EQ(fastFrames, (QList<bool>{false}));

    const auto hopFrame = [&](double dt) {
        const double previous = clock.mediaTime();
        clock.advance(dt);
        hopper.advance(clock.mediaTime(), previous);
    };
    // The hop lasts 0.9 s and t is the share of it: 0.2 / 0.9 = 0.22, then 0.45 / 0.9 = 0.5 and
    // 0.65 / 0.9 = 0.72. The step runs on after the landing until the full 0.9 s are over.
    hopFrame(0.2); // t = 0.22: still crouching
    EXPECT_EQ(bigPlacement.anchor(), (Point{100, 50}));
    hopFrame(0.25); // t = 0.5
    EXPECT_NEAR(bigPlacement.anchor().x, 200, 1e-9);
    EXPECT_NEAR(bigPlacement.anchor().y, 400, 1e-9);
    hopFrame(0.2); // t = 0.72: landed
    EXPECT_EQ(bigPlacement.anchor(), perch);
    const int writes = stage.frameSets + stage.originSets;
    hopFrame(0.1);
    EXPECT_EQ(stage.frameSets + stage.originSets, writes); // placed once on landing
    EXPECT_TRUE(hopper.runs<CatHopToPerch>());
    hopFrame(0.2); // past 0.9 s
    EXPECT_TRUE(hopper.posing("swat-ready"));
}

TEST_F(CatStepRunnerTest, SwatStepEndsWhenTheChaseSaysSo) {
    runner.start({CatSwatTab{}, CatPose{"proud", 1.8}});
    EXPECT_EQ(swatsStarted, 1);
    EXPECT_TRUE(web.plays.isEmpty()); // the chase plays the swat itself
    QList<double> told;
    swatFrame = [&](double elapsed) {
        told << elapsed;
        return elapsed >= 1.0;
    };
    // The hook is told the time since the step began, not the length of the frame: 0.5, 0.9 and
    // 1.05. The last one passes 1.0, and proud starts in that frame.
    frame(0.5);
    frame(0.4);
    EXPECT_TRUE(runner.runs<CatSwatTab>());
    frame(0.15);
    EXPECT_TRUE(runner.posing("proud"));
    ASSERT_EQ(told.size(), 3);
    EXPECT_NEAR(told[0], 0.5, 1e-9);
    EXPECT_NEAR(told[2], 1.05, 1e-9);
}

TEST_F(CatStepRunnerTest, SwatThatStartsAnotherPlanLeavesThatPlanRunning) {
    runner.start({CatSwatTab{}, CatPose{"proud", 1.8}});
    // The loop's callbacks inside the close start another chase.
    swatFrame = [&](double) {
        // The hook starts a plan and then reports the swat as done. If the runner applied that
        // true to the new plan, annoyed would end at once and run would begin.
        runner.start({CatPose{"annoyed", 1.0}, CatPose{"run", {}}});
        return true;
    };
    frame(1.4);
    EXPECT_TRUE(runner.posing("annoyed"));
    EXPECT_EQ(web.names(), (QStringList{"annoyed"}));
}

} // namespace
