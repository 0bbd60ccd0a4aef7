// The mouse on the cat: first the gestures alone, with the cat they belong to played by the
// test, then on a whole cat through the fake stage.

#include "cat/CatGestures.h"
#include "CatFixture.h"
#include "cat/CatGround.h"

#include <QMenu>

namespace {

// --- The gestures alone

class CatGesturesTest : public ::testing::Test {
protected:
    // One call of the run or play hook. The defaulted equality lets a test compare the whole list,
    // so an extra or a missing call fails too.
    struct Started {
        QString how; // "run" or "play"
        QStringList plan;
        CatActivity activity;
        friend bool operator==(const Started&, const Started&) = default;
    };

    // The members are built in the order they are declared before this body runs, so the screen is
    // added and the cat put at (700, 300) with the gestures already in place.
    CatGesturesTest() {
        screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875});
        placement.moveTo({700, 300});
    }

    // Run and play write down what they get and also set the activity, as the whole cat would; the
    // next gesture therefore sees the cat held, petting or celebrating. The lambdas read the
    // members only when called, so a test may change the activity between two calls.
    CatGestures::Hooks hooks() {
        CatGestures::Hooks h;
        h.activity = [this] { return activity; };
        h.run = [this](CatPlan plan, CatActivity a) {
            started.push_back({"run", describe(plan), a});
            activity = a;
        };
        h.play = [this](CatPlan plan, CatActivity a) {
            started.push_back({"play", describe(plan), a});
            activity = a;
        };
        h.touched = [this](double at) { touches.push_back(at); };
        h.restUntil = [this](double at) { rests.push_back(at); };
        return h;
    }

    // Middle of the hit rectangle at the present anchor. It moves with the cat, so a test that
    // drags keeps the first point in a constant.
    Point onTheCat() const {
        const Rect r = placement.hitRect();
        return {r.midX(), r.midY()};
    }

    FakeClock clock;
    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    DeskSettings settings{prefs}; // cat size 150
    ScreenGeometry geometry{screens, windows};
    CatGround ground{settings, geometry};
    FakeCatStage stage;
    CatPanelPlacement placement{stage, ground, settings};

    CatActivity activity = CatActivity::idle;
    QList<Started> started;
    QList<double> touches;
    QList<double> rests;
    // Declared last because it is built from the members above, and the hooks point into this
    // object.
    CatGestures gestures{stage, placement, ground, settings, clock, hooks()};
};

struct ClickCase {
    const char* scenario;
    CatActivity before;
    QList<QStringList> plans; // what is played, if anything
};

// No frame runs between press and release, so the long press never starts by itself; the petting
// case sets that activity by hand.
TEST_F(CatGesturesTest, ClickPlaysWhatSuitsWhatTheCatWasDoing) {
    const QList<ClickCase> cases = {
        {"idle: pet, then happy", CatActivity::idle, {{"pet 1.8", "happy 1.2", "idle"}}},
        {"working", CatActivity::working, {{"pet 1.8", "happy 1.2", "idle"}}},
        {"asleep: stretch first", CatActivity::sleeping, {{"stretch 2.4", "happy 1.4", "idle"}}},
        {"after a long press", CatActivity::petting, {{"happy 1.4", "idle"}}},
        {"chasing: nothing", CatActivity::chasing, {}},
    };
    for (const ClickCase& c : cases) {
        // Set anew for each case, since the play hook leaves the cat celebrating.
        activity = c.before;
        started.clear();
        touches.clear();
        gestures.press();
        clock.advance(0.1);
        gestures.release();
        QList<QStringList> plans;
        for (const Started& s : started) {
            EXPECT_EQ(s.how, "play") << c.scenario;
            EXPECT_EQ(s.activity, CatActivity::celebrating) << c.scenario;
            plans << s.plan;
        }
        EXPECT_EQ(plans, c.plans) << c.scenario;
        // A click that plays something counts as one touch, and a click on a chasing cat as none.
        EXPECT_EQ(touches.size(), c.plans.size()) << c.scenario;
        if (!touches.isEmpty()) {
            EXPECT_EQ(touches[0], clock.mediaTime()) << c.scenario;
        }
    }
}

// The press itself starts nothing; each frame compares the time held. At 0.34 s it is too early,
// at 0.36 s the cat is petted, and the touch carries the time of that frame, not that of the
// press. The pose has no duration, so it lasts until the release.
TEST_F(CatGesturesTest, LongPressPetsOnceAtTheFirstFrameAfterItAndHolds) {
    stage.setMouse(onTheCat());
    gestures.press();
    clock.advance(0.34);
    gestures.frame(clock.mediaTime());
    EXPECT_TRUE(started.isEmpty());
    clock.advance(0.02);
    gestures.frame(clock.mediaTime());
    ASSERT_EQ(started, (QList<Started>{{"run", {"pet"}, CatActivity::petting}}));
    EXPECT_EQ(touches, (QList<double>{clock.mediaTime()}));
    clock.advance(1);
    gestures.frame(clock.mediaTime());
    EXPECT_EQ(started.size(), 1);
}

TEST_F(CatGesturesTest, DragPicksTheCatUpAndTheDropMakesItsHome) {
    const Point at = onTheCat();
    stage.setMouse(at);
    gestures.press();
    // Four points is still a click.
    stage.setMouse({at.x + 4, at.y});
    gestures.drag();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(placement.anchor(), (Point{700, 300}));

    // The cat moves by the whole way from the press point, the first four points included: 700 +
    // 1000 = 1700 and 300 + 30 = 330.
    stage.setMouse({at.x + 1000, at.y + 30});
    gestures.drag();
    EXPECT_EQ(started, (QList<Started>{{"run", {"annoyed"}, CatActivity::held}}));
    EXPECT_EQ(stage.cursorPushes, 1);
    // Carried along with the grab, off the screen if the user wants.
    EXPECT_EQ(placement.anchor(), (Point{1700, 330}));
    // A long press no longer pets, and the panel keeps the mouse while held.
    clock.advance(1);
    gestures.frame(clock.mediaTime());
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(stage.ignoreWrites, 0);

    // Emptied so that the keys checked below are those written by the drop alone.
    prefs.clearLog();
    gestures.release();
    // At size 150 the cat must keep 120 * 150 / 320 = 56.25 points from the screen's edge, so x
    // 1700 comes back to 1383.75. The height of 330 is within bounds and stays.
    const Point home{1440 - 120 * 150.0 / 320, 330};
    EXPECT_EQ(stage.cursorPops, 1);
    EXPECT_EQ(placement.anchor(), home);
    EXPECT_EQ(settings.savedHome(), home);
    EXPECT_EQ(prefs.writtenKeys(), (QStringList{"homeX", "homeY"}));
    EXPECT_EQ(started.last(), (Started{"run", {"idle"}, CatActivity::idle}));
    EXPECT_EQ(rests, (QList<double>{clock.mediaTime() + 25}));
    // One touch for the whole drag, at the drop: picking the cat up a second earlier added none.
    EXPECT_EQ(touches, (QList<double>{clock.mediaTime()}));
}

TEST_F(CatGesturesTest, DragWhileChasingDoesNothing) {
    activity = CatActivity::chasing;
    gestures.press();
    stage.setMouse({0, 0});
    gestures.drag();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(stage.cursorPushes, 0);
    EXPECT_EQ(placement.anchor(), (Point{700, 300}));
}

struct ThroughCase {
    const char* scenario;
    bool overTheCat;
    bool hidden;
    CatActivity activity;
    bool through;
};

// Each frame decides anew from the pointer, the hidden setting and the activity, so the cases can
// share one set of gestures.
TEST_F(CatGesturesTest, PanelTakesTheMouseOnlyOverAShownCatThatIsNotChasing) {
    const QList<ThroughCase> cases = {
        {"pointer elsewhere", false, false, CatActivity::idle, true},
        {"over the cat", true, false, CatActivity::idle, false},
        {"over a hidden cat", true, true, CatActivity::idle, true},
        {"over a chasing cat", true, false, CatActivity::chasing, true},
        {"over a sleeping cat", true, false, CatActivity::sleeping, false},
    };
    for (const ThroughCase& c : cases) {
        stage.setMouse(c.overTheCat ? onTheCat() : Point{10, 800});
        settings.setCatHidden(c.hidden);
        activity = c.activity;
        gestures.frame(clock.mediaTime());
        EXPECT_EQ(stage.ignoresMouse(), c.through) << c.scenario;
    }
}

// While the button is down the panel must go on taking the mouse, or the release would not reach
// it; frames therefore leave the setting alone until the press ends, here by letGo instead of a
// release.
TEST_F(CatGesturesTest, PassThroughWaitsWhileTheButtonIsDownAndALetGoEndsTheDrag) {
    stage.setMouse(onTheCat());
    gestures.frame(clock.mediaTime());
    ASSERT_FALSE(stage.ignoresMouse());
    gestures.press();
    activity = CatActivity::chasing; // a chase comes while the button is down
    gestures.frame(clock.mediaTime());
    EXPECT_FALSE(stage.ignoresMouse());

    gestures.letGo();
    EXPECT_EQ(stage.cursorPops, 0); // nothing was dragged
    gestures.frame(clock.mediaTime());
    EXPECT_TRUE(stage.ignoresMouse());

    activity = CatActivity::idle;
    gestures.frame(clock.mediaTime());
    ASSERT_FALSE(stage.ignoresMouse());
    gestures.press();
    // Thirty points is well over the four a click allows, so this drag pushes the cursor.
    stage.setMouse({onTheCat().x + 30, onTheCat().y});
    gestures.drag();
    activity = CatActivity::chasing;
    // Ends a real drag this time, so the pushed cursor is popped once. The late release further
    // down must not pop it again.
    gestures.letGo();
    EXPECT_EQ(stage.cursorPops, 1);
    gestures.frame(clock.mediaTime());
    EXPECT_TRUE(stage.ignoresMouse());
    // The release during the chase does nothing, and no long press follows.
    started.clear();
    gestures.release();
    clock.advance(1);
    gestures.frame(clock.mediaTime());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(stage.cursorPops, 1);
}

// A missing provider and one that gives no menu both leave the stage untouched. QMenu is a widget,
// so a QApplication must exist before this runs.
TEST_F(CatGesturesTest, RightClickPopsUpTheProvidedMenu) {
    gestures.rightClick(); // no provider yet
    EXPECT_TRUE(stage.menus.empty());
    gestures.setMenuProvider([] { return nullptr; });
    gestures.rightClick();
    EXPECT_TRUE(stage.menus.empty());
    gestures.setMenuProvider([] { return new QMenu; });
    gestures.rightClick();
    EXPECT_EQ(stage.menus.size(), 1u);
}

// --- On a whole cat

class CatGesturesOnTheCat : public CatFixture {};

TEST_F(CatGesturesOnTheCat, PanelTakesTheMouseOnlyOverAVisibleCatThatIsNotChasing) {
    makeSettledCat(150);
    // The count is taken here because walking in may already have written the setting; only the
    // difference matters below.
    const int writes = stage->ignoreWrites;
    advance(0.3);
    EXPECT_TRUE(stage->ignoresMouse());
    EXPECT_EQ(stage->ignoreWrites, writes); // already ignoring: nothing written
    stage->setMouse(onTheCat());
    // A cat at rest has a frame every 0.1 s, so 0.15 s is sure to hold one.
    advance(0.15);
    EXPECT_FALSE(stage->ignoresMouse());
    // Several more frames reach the same answer, yet the count has gone up by one in all: the
    // setting is written only when it changes.
    advance(0.5);
    EXPECT_EQ(stage->ignoreWrites, writes + 1);

    settings->setCatHidden(true);
    advance(0.15);
    EXPECT_TRUE(stage->ignoresMouse());
}

TEST_F(CatGesturesOnTheCat, BoxFromThePageMovesWhereTheCatTakesTheMouse) {
    prefs.seed("homeX", 500.0);
    prefs.seed("homeY", 100.0);
    // At size 320 one renderer unit is one point. The pointer at x 420 is 80 left of the foot at
    // 500: within the first box, which reaches 110 to each side, but outside the new one, which
    // reaches 50.
    makeSettledCat(320);
    // Inside the first box's hit rectangle, outside a smaller one's.
    stage->setMouse({420, 150});
    advance(0.15);
    EXPECT_FALSE(stage->ignoresMouse());
    web->sendBox({-50, -100, 100, 100});
    advance(0.15);
    EXPECT_TRUE(stage->ignoresMouse());
    stage->setMouse({500, 150});
    advance(0.15);
    EXPECT_FALSE(stage->ignoresMouse());
}

TEST_F(CatGesturesOnTheCat, ShortPressIsAClick) {
    makeSettledCat(150);
    stage->press(onTheCat());
    advance(0.2);
    // Playing the click's plan draws once for the next decision, so the draw must be scripted
    // before the release. A draw of 0.0 gives the shortest wait: 1.8 + 1.2 s of poses, then 14 s.
    random.script({0.0});
    stage->release();
    EXPECT_EQ(cat->activity(), Activity::celebrating);
    EXPECT_EQ(web->names(), (QStringList{"pet"}));
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 3.0 + 14);
    advance(3.1);
    EXPECT_EQ(web->names(), (QStringList{"pet", "happy", "idle"}));
    // Petted 1.8 s, happy 1.2 s.
    EXPECT_GE(web->plays[1].at - web->plays[0].at, 1.8);
    // A pose ends at the first frame after its time is up, up to 0.1 s late; the 1e-9 absorbs
    // rounding.
    EXPECT_LE(web->plays[1].at - web->plays[0].at, 1.9 + 1e-9);
    EXPECT_GE(web->plays[2].at - web->plays[0].at, 3.0);
    // Both poses together may be late by one slow frame, not by one each.
    EXPECT_LE(web->plays[2].at - web->plays[0].at, 3.1 + 1e-9);
}

TEST_F(CatGesturesOnTheCat, LongPressPetsAtTheNextFrameAndTheReleasePlaysHappy) {
    makeSettledCat(150);
    stage->press(onTheCat());
    advance(0.3);
    EXPECT_NE(cat->activity(), Activity::petting);
    advance(0.1);
    EXPECT_EQ(cat->activity(), Activity::petting);
    EXPECT_EQ(web->names(), (QStringList{"pet"}));
    // Scripted only now, as the long press draws nothing. Halfway between the shortest wait of 14
    // s and the longest of 32 s is 23 s, counted from the end of the 1.4 s pose.
    random.script({0.5});
    stage->release();
    EXPECT_EQ(cat->activity(), Activity::celebrating);
    EXPECT_EQ(lastPlayed(), "happy");
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 1.4 + 23);
}

// Press and release fall at the same moment, so this is a click. The wait starts after both timed
// poses, 2.4 + 1.4 + 14 = 17.8 s from the release.
TEST_F(CatGesturesOnTheCat, ClickOnASleepingCatStretchesFirst) {
    makeSettledCat(150);
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    stage->press(onTheCat());
    random.script({0.0});
    stage->release();
    EXPECT_EQ(lastPlayed(), "stretch");
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 2.4 + 1.4 + 14);
}

struct SlopCase {
    double moved;
    bool drags;
};

TEST_F(CatGesturesOnTheCat, PressMovedFourPointsIsStillAClickAndMoreIsADrag) {
    for (const SlopCase& c : {SlopCase{4.0, false}, SlopCase{4.1, true}}) {
        // The old cat goes first, because making the next one replaces the settings, stats and
        // geometry it was built on. The new stage starts its cursor counts afresh.
        cat.reset();
        makeSettledCat(150);
        const Point at = onTheCat();
        stage->press(at);
        stage->drag({at.x + c.moved, at.y});
        EXPECT_EQ(stage->cursorPushes, c.drags ? 1 : 0);
        if (c.drags) {
            EXPECT_EQ(cat->activity(), Activity::held);
            EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
            // Held for as long as the user holds it.
            advance(30);
            // Thirty seconds go well past the 15 s set for the first decision, and still no other
            // plan takes the cat from the user's hand.
            EXPECT_EQ(cat->activity(), Activity::held);
            EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
        } else {
            EXPECT_TRUE(web->names().isEmpty());
            // Only the click needs a draw; a drop rests for a fixed 25 s.
            random.script({0.0});
        }
        stage->release();
        EXPECT_EQ(lastPlayed(), c.drags ? "idle" : "pet") << c.moved;
    }
}

TEST_F(CatGesturesOnTheCat, DropHalfOffTheScreenPullsTheCatBackAndMakesItHome) {
    makeSettledCat(150);
    const Point at = onTheCat();
    const Point anchor = cat->anchor();
    stage->press(at);
    // From the corner home (1210, 26) the foot goes to (1510, 56), 70 points past the right edge.
    // The drop pulls x back to 1383.75 and keeps the new height.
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
    EXPECT_EQ(lastPlayed(), "idle");
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 25);
}

// The same rule through the controller: the stage's right click reaches the gestures, and a
// provider set after construction is used from the next click on.
TEST_F(CatGesturesOnTheCat, RightClickPopsUpTheProvidedMenu) {
    makeSettledCat(150);
    stage->rightClick(); // no provider yet
    EXPECT_TRUE(stage->menus.empty());
    cat->setMenuProvider([] { return new QMenu; });
    stage->rightClick();
    EXPECT_EQ(stage->menus.size(), 1u);
}

} // namespace
