// The step runner, the frame timer, drawing on and off, and the window side of the cat.

#include "CatFixture.h"

#include <QMenu>

#include <cmath>

namespace {

constexpr double kFast = 1.0 / 60.0;
constexpr double kSlow = 0.1;

class CatControllerTest : public CatFixture {
protected:
    // Runs frames until the running pose is `name`, at most `limit` seconds; gives the time.
    double runUntilPose(const QString& name, double limit = 10) {
        const double start = clock.mediaTime();
        while (poseName() != name && clock.mediaTime() - start < limit)
            advance(0.005);
        return clock.mediaTime();
    }
    // The middle of the cat's hit rectangle.
    Point onTheCat() const {
        const Rect r = cat->catHitRect();
        return {r.midX(), r.midY()};
    }
};

// --- Construction and the walk in.

TEST_F(CatControllerTest, WithoutSavedHomeTheCatWalksInFromBeyondTheRightEdgeToTheCorner) {
    makeCat(150);
    // Home (1210, 26) is inside the clamp band; the start is 90 units past the visible edge.
    EXPECT_EQ(cat->anchor(), (Point{1440 + 42.1875, 26}));
    ASSERT_EQ(web->configures.size(), 1);
    EXPECT_EQ(web->configures[0], qMakePair(QStringLiteral("nori"), QStringLiteral("sketch")));
    ASSERT_EQ(web->plays.size(), 1);
    EXPECT_EQ(web->plays[0].name, "walk");
    EXPECT_EQ(web->plays[0].facing, 1);
    EXPECT_TRUE(web->plays[0].restart);
    const auto* walk = std::get_if<Walk>(&*cat->step());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->to, (Point{1210, 26}));
    EXPECT_EQ(walk->speed, 120);
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_TRUE(stage->shown());
    EXPECT_DOUBLE_EQ(timerInterval(), kFast);
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 15);
    EXPECT_DOUBLE_EQ(cat->lastInteraction(), clock.mediaTime());

    // 272.1875 points at 120 per second.
    const double start = clock.mediaTime();
    const double arrived = runUntilPose("idle");
    EXPECT_GE(arrived - start, 272.1875 / 120);
    EXPECT_LT(arrived - start, 272.1875 / 120 + 0.03);
    EXPECT_EQ(cat->anchor(), (Point{1210, 26}));
    EXPECT_EQ(web->names(), (QStringList{"walk", "idle"}));
    EXPECT_EQ(web->last().facing, 1);
    advance(0.2);
    EXPECT_DOUBLE_EQ(timerInterval(), kSlow);
    EXPECT_EQ(activeTimers(), 1);
}

TEST_F(CatControllerTest, SavedHomeIsClampedAndTheWalkStartsBeyondItsScreensEdge) {
    screens.add({1440, 0, 1920, 1080}, {1440, 0, 1920, 1050});
    prefs.seed("homeX", 3350.0);
    prefs.seed("homeY", 300.0);
    makeCat(150);
    // x is pulled in to 3360 - 120 s; the start is 90 s past that screen's visible edge.
    EXPECT_EQ(cat->anchor(), (Point{3360 + 42.1875, 300}));
    EXPECT_EQ(std::get<Walk>(*cat->step()).to, (Point{3360 - 56.25, 300}));
    // A home beyond every screen is brought back onto the main one.
    cat.reset();
    prefs.seed("homeX", 3400.0);
    makeCat(150);
    EXPECT_EQ(std::get<Walk>(*cat->step()).to, (Point{1440 - 56.25, 300}));
}

TEST_F(CatControllerTest, HiddenCatIsNotBroughtToTheFrontAtLaunch) {
    prefs.seed("catHidden", true);
    makeCat();
    EXPECT_FALSE(stage->shown());
    EXPECT_EQ(stage->frontOrders, 0);
}

// --- The panel around the foot point.

TEST_F(CatControllerTest, PanelSitsAroundTheFootPointAndMovesByItsOriginOnly) {
    prefs.seed("homeX", 1000.0);
    prefs.seed("homeY", 300.0);
    makeSettledCat(150);
    // 192 by 150 points, the foot 96.09 from the left and 9.375 above the bottom, rounded.
    EXPECT_EQ(stage->frame(), (Rect{904, 291, 192, 150}));
    // The first placement sets the frame; every walking frame only moves it.
    EXPECT_EQ(stage->frameSets, 1);
    EXPECT_GT(stage->originSets, 10);
    const int origins = stage->originSets;
    cat->placePanel();
    EXPECT_EQ(stage->originSets, origins);
    EXPECT_EQ(stage->frameSets, 1);
}

TEST_F(CatControllerTest, PanelOriginRoundsHalvesAwayFromZero) {
    prefs.seed("homeX", 1000.59375);
    prefs.seed("homeY", 300.0);
    makeSettledCat(150);
    // 1000.59375 - 96.09375 = 904.5.
    EXPECT_EQ(stage->frame().x, 905);
}

struct ClampCase {
    const char* name;
    QList<Rect> frames;
    Point in;
    Point out;
};

TEST_F(CatControllerTest, ClampKeepsThePointInsideTheScreenBand) {
    const double s = 150.0 / 320;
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
    makeCat(150);
    for (const ClampCase& c : cases) {
        screens.clear();
        for (const Rect& f : c.frames)
            screens.add(f);
        EXPECT_EQ(cat->clampToScreen(c.in), c.out) << c.name;
    }
}

TEST_F(CatControllerTest, ScreenChangeClampsTheCatOntoWhatIsLeft) {
    prefs.seed("homeX", 1300.0);
    prefs.seed("homeY", 300.0);
    makeSettledCat(320);
    screens.clear();
    cat->screenParametersChanged(); // no screen listed: stays where it is
    EXPECT_EQ(cat->anchor(), (Point{1300, 300}));
    screens.add({0, 0, 1024, 768});
    cat->screenParametersChanged();
    EXPECT_EQ(cat->anchor(), (Point{1024 - 120, 300}));
    EXPECT_EQ(stage->frame().x, 1024 - 120 - 205);
}

// --- The step runner.

TEST_F(CatControllerTest, WalkFacingChangesOnlyBeyondThreePoints) {
    makeSettledCat(150);
    ASSERT_EQ(cat->facing(), 1);
    cat->run({Walk{{1213, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    EXPECT_EQ(web->last().facing, 1);
    runUntilPose("idle");
    EXPECT_EQ(cat->facing(), 1);
    cat->run({Walk{{1216.5, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    EXPECT_EQ(cat->facing(), -1);
    EXPECT_EQ(web->last().name, "walk");
    EXPECT_EQ(web->last().facing, -1);
}

TEST_F(CatControllerTest, PosesLeaveTheStoredFacingAloneAndOnlyMovingOnesUseIt) {
    makeSettledCat(150);
    cat->run(
        {Walk{{1300, 26}, 400, "walk"}, Pose{"happy", 0.5}, Pose{"stretch", 0.5}, Pose{"idle", {}}},
        Activity::idle);
    runUntilPose("idle");
    ASSERT_EQ(web->names(), (QStringList{"walk", "happy", "stretch", "idle"}));
    EXPECT_EQ(web->plays[0].facing, -1);
    EXPECT_EQ(web->plays[1].facing, 1);
    EXPECT_EQ(web->plays[2].facing, -1);
    EXPECT_EQ(web->plays[3].facing, 1);
    EXPECT_EQ(cat->facing(), -1);
}

TEST_F(CatControllerTest, LateFrameMovesAWalkingCatByATenthOfASecondOnly) {
    makeSettledCat(150);
    cat->run({Walk{{300, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    clock.advance(0.5);
    cat->frameTick();
    EXPECT_DOUBLE_EQ(cat->anchor().x, 1210 - 10);
}

TEST_F(CatControllerTest, PoseWithDurationEndsAtTheFirstSlowFrameAfterIt) {
    makeSettledCat(150);
    advance(0.03); // off the timer's grid
    const double start = clock.mediaTime();
    cat->run({Pose{"stretch", 2.4}, Pose{"idle", {}}}, Activity::idle);
    advance(2.39);
    EXPECT_EQ(poseName(), "stretch");
    const double ended = runUntilPose("idle");
    EXPECT_GE(ended - start, 2.4);
    EXPECT_LE(ended - start, 2.5 + 1e-9);
}

TEST_F(CatControllerTest, PlanThatRunsOutAsksTheBrainAtOnce) {
    makeSettledCat(150);
    cat->run({Pose{"happy", 1.0}}, Activity::celebrating);
    // The decision is 10 s off, but a plan that ran out forces it: celebrating, r 0.8 rests.
    random.script({0.8, 0.0});
    advance(1.1);
    EXPECT_EQ(web->names(), (QStringList{"happy", "idle"}));
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_NEAR(cat->nextDecision(), clock.mediaTime() + 14, 0.1);
}

TEST_F(CatControllerTest, CallStepRunsItsActionAndGoesOn) {
    makeSettledCat(150);
    int calls = 0;
    cat->run({Call{[&] { ++calls; }}, Pose{"happy", {}}}, Activity::idle);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(poseName(), "happy");
}

TEST_F(CatControllerTest, CallStepThatStartsAPlanLeavesTheNewPlanRunning) {
    makeSettledCat(150);
    cat->run({Call{[&] {
                  cat->run({Pose{"proud", {}}}, Activity::celebrating);
              }},
              Pose{"happy", {}}},
             Activity::idle);
    EXPECT_EQ(web->names(), (QStringList{"proud"}));
    EXPECT_TRUE(cat->queue().isEmpty());
}

struct PlayCase {
    double r;
    double next;
};

TEST_F(CatControllerTest, PlayCountsAsInteractionAndPutsTheDecisionAfterThePoses) {
    makeSettledCat(150);
    for (const PlayCase& c : {PlayCase{0.0, 3.0 + 14}, PlayCase{1.0, 3.0 + 32}}) {
        advance(0.5);
        random.script({c.r});
        cat->play({Pose{"pet", 1.8}, Pose{"happy", 1.2}, Pose{"idle", {}}}, Activity::celebrating);
        EXPECT_DOUBLE_EQ(cat->lastInteraction(), clock.mediaTime());
        EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + c.next) << c.r;
    }
}

// --- The frame timer.

TEST_F(CatControllerTest, TimerRunsFastOnlyWhileMovingOrHeld) {
    prefs.seed("homeX", 700.0);
    prefs.seed("homeY", 300.0);
    makeSettledCat(150);
    EXPECT_DOUBLE_EQ(timerInterval(), kSlow);
    EXPECT_EQ(scheduler.timers().first().mode, RunLoopMode::Common);
    EXPECT_DOUBLE_EQ(scheduler.timers().last().tolerance, 0.02);

    cat->run({Walk{{500, 300}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    EXPECT_DOUBLE_EQ(timerInterval(), kFast);
    EXPECT_DOUBLE_EQ(scheduler.timers().last().tolerance, 0.002);
    advance(0.5);
    EXPECT_DOUBLE_EQ(timerInterval(), kFast);

    // Held: the drag keeps it fast; petting does not.
    stage->press(onTheCat());
    stage->drag({onTheCat().x + 20, onTheCat().y});
    advance(0.2);
    EXPECT_EQ(cat->activity(), Activity::held);
    EXPECT_DOUBLE_EQ(timerInterval(), kFast);
    stage->release();
    advance(0.2);
    EXPECT_DOUBLE_EQ(timerInterval(), kSlow);

    stage->press(onTheCat());
    advance(0.5);
    EXPECT_EQ(cat->activity(), Activity::petting);
    EXPECT_DOUBLE_EQ(timerInterval(), kSlow);
    EXPECT_EQ(activeTimers(), 1);
}

TEST_F(CatControllerTest, SlowTimerIsNotRestartedWhileNothingChanges) {
    makeSettledCat(150);
    const auto before = scheduler.timers().size();
    advance(2);
    EXPECT_EQ(scheduler.timers().size(), before);
    EXPECT_EQ(activeTimers(), 1);
}

// --- Drawing on and off.

TEST_F(CatControllerTest, UserAwayPausesDrawingAndTheNextInputResumesIt) {
    makeSettledCat(150);
    idle.setSeconds(91);
    advance(1.2);
    EXPECT_TRUE(cat->userAway());
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    advance(3);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    idle.setSeconds(0.2);
    advance(1.2);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true}));
}

TEST_F(CatControllerTest, StoredAwayLimitReplacesTheNinetySeconds) {
    prefs.seed("awayAfter", 200.0);
    makeSettledCat(150);
    idle.setSeconds(150);
    advance(1.2);
    EXPECT_FALSE(cat->userAway());
    idle.setSeconds(201);
    advance(1.2);
    EXPECT_TRUE(cat->userAway());
}

TEST_F(CatControllerTest, SleepingScreensPauseDrawingOnceAndWakingResumesIt) {
    makeSettledCat(150);
    workspace.emitScreensDidSleep();
    workspace.emitScreensDidSleep();
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    workspace.emitScreensDidWake();
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true}));
    cat->screensSleepChanged(CatController::ScreenNotice::sessionDidResignActive);
    EXPECT_TRUE(cat->screensAsleep());
    cat->screensSleepChanged(CatController::ScreenNotice::sessionDidBecomeActive);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true, false, true}));
}

TEST_F(CatControllerTest, CoveredPanelPausesDrawing) {
    makeSettledCat(150);
    stage->setOcclusionVisible(false);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    stage->setOcclusionVisible(true);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true}));
}

// --- The mouse.

TEST_F(CatControllerTest, HitRectangleIsTheBoxFlippedUpAndShrunk) {
    prefs.seed("homeX", 500.0);
    prefs.seed("homeY", 100.0);
    makeSettledCat(320);
    const Rect r = cat->catHitRect();
    EXPECT_NEAR(r.x, 416.4, 1e-9);
    EXPECT_NEAR(r.y, 115, 1e-9);
    EXPECT_NEAR(r.width, 167.2, 1e-9);
    EXPECT_NEAR(r.height, 220, 1e-9);
    web->sendBox({-50, -100, 100, 100});
    EXPECT_EQ(cat->catBox(), (Rect{-50, -100, 100, 100}));
    EXPECT_NEAR(cat->catHitRect().width, 76, 1e-9);
}

TEST_F(CatControllerTest, PanelTakesTheMouseOnlyOverAVisibleCatThatIsNotChasing) {
    makeSettledCat(150);
    const int writes = stage->ignoreWrites;
    advance(0.3);
    EXPECT_TRUE(stage->ignoresMouse());
    EXPECT_EQ(stage->ignoreWrites, writes); // already ignoring: nothing written
    stage->setMouse(onTheCat());
    advance(0.15);
    EXPECT_FALSE(stage->ignoresMouse());
    advance(0.5);
    EXPECT_EQ(stage->ignoreWrites, writes + 1);

    settings->setCatHidden(true);
    advance(0.15);
    EXPECT_TRUE(stage->ignoresMouse());
}

TEST_F(CatControllerTest, ShortPressIsAClick) {
    makeSettledCat(150);
    stage->press(onTheCat());
    advance(0.2);
    random.script({0.0});
    stage->release();
    EXPECT_EQ(cat->activity(), Activity::celebrating);
    EXPECT_EQ(web->names(), (QStringList{"pet"}));
    EXPECT_DOUBLE_EQ(std::get<Pose>(*cat->step()).duration.value(), 1.8);
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 3.0 + 14);
    advance(3.1);
    EXPECT_EQ(web->names(), (QStringList{"pet", "happy", "idle"}));
}

TEST_F(CatControllerTest, LongPressPetsAtTheNextFrameAndTheReleasePlaysHappy) {
    makeSettledCat(150);
    stage->press(onTheCat());
    advance(0.3);
    EXPECT_NE(cat->activity(), Activity::petting);
    advance(0.1);
    EXPECT_EQ(cat->activity(), Activity::petting);
    EXPECT_EQ(web->names(), (QStringList{"pet"}));
    EXPECT_GT(cat->lastInteraction(), clock.mediaTime() - 0.11);
    random.script({0.5});
    stage->release();
    EXPECT_EQ(cat->activity(), Activity::celebrating);
    EXPECT_EQ(poseName(), "happy");
    EXPECT_DOUBLE_EQ(std::get<Pose>(*cat->step()).duration.value(), 1.4);
}

TEST_F(CatControllerTest, ClickOnASleepingCatStretchesFirst) {
    makeSettledCat(150);
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    stage->press(onTheCat());
    random.script({0.0});
    stage->release();
    EXPECT_EQ(poseName(), "stretch");
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 2.4 + 1.4 + 14);
}

struct SlopCase {
    double moved;
    bool drags;
};

TEST_F(CatControllerTest, PressMovedFourPointsIsStillAClickAndMoreIsADrag) {
    for (const SlopCase& c : {SlopCase{4.0, false}, SlopCase{4.1, true}}) {
        cat.reset();
        makeSettledCat(150);
        const Point at = onTheCat();
        stage->press(at);
        stage->drag({at.x + c.moved, at.y});
        EXPECT_EQ(cat->dragging(), c.drags) << c.moved;
        EXPECT_EQ(stage->cursorPushes, c.drags ? 1 : 0);
        if (c.drags) {
            EXPECT_EQ(cat->activity(), Activity::held);
            EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
            EXPECT_FALSE(std::get<Pose>(*cat->step()).duration.has_value());
        } else {
            random.script({0.0});
        }
        stage->release();
    }
}

TEST_F(CatControllerTest, DropHalfOffTheScreenPullsTheCatBackAndMakesItHome) {
    makeSettledCat(150);
    const Point at = onTheCat();
    const Point anchor = cat->anchor();
    stage->press(at);
    stage->drag({at.x + 300, at.y + 30});
    // Dragged freely, not clamped.
    EXPECT_EQ(cat->anchor(), (Point{anchor.x + 300, anchor.y + 30}));
    prefs.clearLog();
    stage->release();
    const Point home{1440 - 56.25, anchor.y + 30};
    EXPECT_EQ(cat->anchor(), home);
    EXPECT_EQ(stage->cursorPops, 1);
    EXPECT_EQ(prefs.writtenKeys(), (QStringList{"homeX", "homeY"}));
    EXPECT_EQ(settings->savedHome(), home);
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_EQ(poseName(), "idle");
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 25);
}

TEST_F(CatControllerTest, RightClickPopsUpTheProvidedMenu) {
    makeSettledCat(150);
    stage->rightClick(); // no provider yet
    EXPECT_TRUE(stage->menus.empty());
    cat->setMenuProvider([] { return new QMenu; });
    stage->rightClick();
    EXPECT_EQ(stage->menus.size(), 1u);
}

// --- Level and settings.

struct LevelCase {
    const char* name;
    bool alwaysOnTop;
    bool chasing;
    CatLevel level;
    int behavior;
};

TEST_F(CatControllerTest, LevelRisesForTheChaseAndFollowsAlwaysOnTopOtherwise) {
    const QList<LevelCase> cases = {
        {"resting, on top", true, false, CatLevel::status, 81},
        {"resting, not on top", false, false, CatLevel::aboveDesktop, 81},
        {"chasing, not on top", false, true, CatLevel::status, 337},
        {"chasing, on top", true, true, CatLevel::status, 337},
    };
    for (const LevelCase& c : cases) {
        cat.reset();
        prefs.seed("alwaysOnTop", c.alwaysOnTop);
        makeSettledCat(150);
        if (c.chasing)
            cat->practice();
        EXPECT_EQ(stage->level(), c.level) << c.name;
        EXPECT_EQ(stage->collectionBehavior(), c.behavior) << c.name;
    }
}

TEST_F(CatControllerTest, CollectionBehaviourIsWrittenOnlyWhenItChanges) {
    makeSettledCat(150);
    const int writes = stage->behaviorWrites;
    cat->applyLevel();
    cat->applyLevel();
    EXPECT_EQ(stage->behaviorWrites, writes);
    const int levels = stage->levels.size();
    EXPECT_GT(levels, 0);
    cat->applyLevel();
    EXPECT_EQ(stage->levels.size(), levels + 1); // the level is set every time
}

TEST_F(CatControllerTest, SettingsReachTheCat) {
    prefs.seed("homeX", 1380.0);
    prefs.seed("homeY", 26.0);
    makeSettledCat(150);
    settings->setBreed("tux");
    EXPECT_EQ(web->configures.last(), qMakePair(QStringLiteral("tux"), QStringLiteral("sketch")));

    settings->setAlwaysOnTop(false);
    EXPECT_EQ(stage->level(), CatLevel::status); // on the main loop, after the store
    scheduler.runPending();
    EXPECT_EQ(stage->level(), CatLevel::aboveDesktop);

    settings->setCatSize(280);
    scheduler.runPending();
    EXPECT_EQ(stage->frame().height, 280);
    EXPECT_EQ(stage->frame().width, std::round(410 * 280.0 / 320));
    EXPECT_EQ(cat->anchor(), (Point{1440 - 280.0 / 320 * 120, 26}));

    settings->setCatHidden(true);
    scheduler.runPending();
    EXPECT_FALSE(stage->shown());
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    settings->setCatHidden(false);
    scheduler.runPending();
    EXPECT_TRUE(stage->shown());
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true}));
}

} // namespace
