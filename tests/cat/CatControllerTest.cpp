// The whole cat: construction and the walk in, the frame timer, plans and the brain
// meeting, drawing on and off, the screens and the settings the cat follows.

#include "CatFixture.h"

#include <cmath>

namespace {

constexpr double kFast = 1.0 / 60.0;
constexpr double kSlow = 0.1;

class CatControllerTest : public CatFixture {
protected:
    // Runs frames until the page was last told to play `name`, at most `limit` seconds;
    // gives the time.
    double runUntilLastPlayed(const QString& name, double limit = 10) {
        const double start = clock.mediaTime();
        while (lastPlayed() != name && clock.mediaTime() - start < limit)
            advance(0.005);
        return clock.mediaTime();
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
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_TRUE(stage->shown());
    EXPECT_DOUBLE_EQ(timerInterval(), kFast);
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 15);

    // 120 points a second: two points a frame, leftwards.
    advance(kFast);
    EXPECT_NEAR(cat->anchor().x, 1440 + 42.1875 - 2, 1e-9);
    EXPECT_EQ(cat->anchor().y, 26);

    // 272.1875 points at 120 per second.
    const double start = born;
    const double arrived = runUntilLastPlayed("idle");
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
    runUntilLastPlayed("idle");
    EXPECT_EQ(cat->anchor(), (Point{3360 - 56.25, 300}));
    // A home beyond every screen is brought back onto the main one.
    cat.reset();
    prefs.seed("homeX", 3400.0);
    makeCat(150);
    runUntilLastPlayed("idle", 30);
    EXPECT_EQ(cat->anchor(), (Point{1440 - 56.25, 300}));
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
    // At rest nothing is written.
    const int origins = stage->originSets;
    advance(2);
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

// --- Plans.

TEST_F(CatControllerTest, WalkFacingReachesThePage) {
    makeSettledCat(150);
    cat->run({Walk{{1213, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    EXPECT_EQ(web->last().facing, 1);
    runUntilLastPlayed("idle");
    cat->run({Walk{{1216.5, 26}, 100, "walk"}, Pose{"stretch", {}}}, Activity::idle);
    EXPECT_EQ(web->last().name, "walk");
    EXPECT_EQ(web->last().facing, -1);
    runUntilLastPlayed("stretch");
    EXPECT_EQ(web->last().facing, -1);
}

TEST_F(CatControllerTest, LateFrameMovesAWalkingCatByATenthOfASecondOnly) {
    makeSettledCat(150);
    cat->run({Walk{{300, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    // The timer fires once, half a second late.
    clock.advance(0.5);
    scheduler.runPending();
    EXPECT_DOUBLE_EQ(cat->anchor().x, 1210 - 10);
}

TEST_F(CatControllerTest, PoseWithDurationEndsAtTheFirstSlowFrameAfterIt) {
    makeSettledCat(150);
    advance(0.03); // off the timer's grid
    const double start = clock.mediaTime();
    cat->run({Pose{"stretch", 2.4}, Pose{"idle", {}}}, Activity::idle);
    advance(2.39);
    EXPECT_EQ(lastPlayed(), "stretch");
    const double ended = runUntilLastPlayed("idle");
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

TEST_F(CatControllerTest, CallStepThatStartsAPlanLeavesTheNewPlanRunning) {
    makeSettledCat(150);
    int calls = 0;
    cat->run({Call{[&] {
                  ++calls;
                  cat->run({Pose{"proud", {}}}, Activity::celebrating);
              }},
              Pose{"happy", {}}},
             Activity::idle);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(web->names(), (QStringList{"proud"}));
    EXPECT_EQ(cat->activity(), Activity::celebrating);
    advance(5);
    EXPECT_EQ(web->names(), (QStringList{"proud"}));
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
        EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + c.next) << c.r;
    }
    // Played now, so the cat sleeps no sooner than three minutes from now.
    const double played = clock.mediaTime();
    cat->setNextDecision(1e12);
    advance(179.8);
    random.script({0.9, 0.0});
    cat->setNextDecision(0);
    advance(0.1);
    EXPECT_EQ(cat->activity(), Activity::idle);
    advance(0.2);
    random.script({0.5});
    cat->setNextDecision(0);
    advance(0.1);
    EXPECT_EQ(cat->activity(), Activity::sleeping);
    EXPECT_GT(clock.mediaTime() - played, 180);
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

// Nobody sees a hidden cat at rest: its frames come twice a second, and ten times again as
// soon as it is shown or comes out for a chase.
TEST_F(CatControllerTest, HiddenCatAtRestTicksTwiceASecond) {
    makeSettledCat(150);
    ASSERT_DOUBLE_EQ(timerInterval(), kSlow);
    settings->setCatHidden(true);
    advance(0.2);
    EXPECT_DOUBLE_EQ(timerInterval(), 0.5);
    EXPECT_EQ(activeTimers(), 1);
    settings->setCatHidden(false);
    advance(0.01);
    EXPECT_DOUBLE_EQ(timerInterval(), kSlow);

    settings->setCatHidden(true);
    advance(0.2);
    ASSERT_DOUBLE_EQ(timerInterval(), 0.5);
    cat->run({Pose{"annoyed", 1.0}, Pose{"idle", {}}}, Activity::chasing);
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
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    advance(3);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    idle.setSeconds(0.2);
    advance(1.2);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true}));
}

// Nobody moves the pointer while the user is away: the frames take its last place instead of
// asking the desktop ten times a second, and ask again once the user is back.
TEST_F(CatControllerTest, AwayUserIsNotAskedWhereThePointerIs) {
    makeSettledCat(150);
    const Rect panel = stage->frame();
    stage->setMouse({panel.x + panel.width / 2, panel.y + panel.height / 2});
    advance(0.3);
    EXPECT_FALSE(stage->ignoresMouse());
    idle.setSeconds(91);
    advance(1.2);
    ASSERT_EQ(web->playingCalls, (QList<bool>{false}));
    const int reads = stage->mouseReads;
    advance(5);
    EXPECT_EQ(stage->mouseReads, reads);
    // The last place still counts: the cat under it keeps taking the mouse.
    EXPECT_FALSE(stage->ignoresMouse());
    idle.setSeconds(0.2);
    advance(1.2);
    ASSERT_EQ(web->playingCalls, (QList<bool>{false, true}));
    stage->setMouse({panel.x - 300, panel.y});
    advance(0.3);
    EXPECT_GT(stage->mouseReads, reads);
    EXPECT_TRUE(stage->ignoresMouse());
}

TEST_F(CatControllerTest, AwayUserFindsTheCatWhereHeLeftIt) {
    makeSettledCat(150);
    idle.setSeconds(91);
    advance(1.2);
    ASSERT_EQ(web->playingCalls, (QList<bool>{false}));
    const Point before = cat->anchor();
    // A draw that wanders when somebody is there.
    random.script({0.2, 0.0});
    cat->setNextDecision(0);
    advance(3);
    EXPECT_EQ(lastPlayed(), "idle2");
    EXPECT_EQ(cat->anchor(), before);
}

TEST_F(CatControllerTest, StoredAwayLimitReplacesTheNinetySeconds) {
    prefs.seed("awayAfter", 200.0);
    makeSettledCat(150);
    idle.setSeconds(150);
    advance(1.2);
    EXPECT_TRUE(web->playingCalls.isEmpty());
    idle.setSeconds(201);
    advance(1.2);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
}

TEST_F(CatControllerTest, SleepingScreensPauseDrawingOnceAndWakingResumesIt) {
    makeSettledCat(150);
    workspace.emitScreensDidSleep();
    workspace.emitScreensDidSleep();
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    workspace.emitScreensDidWake();
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true}));
    cat->screensSleepChanged(CatController::ScreenNotice::sessionDidResignActive);
    EXPECT_EQ(web->playingCalls, (QList<bool>{false, true, false}));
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
