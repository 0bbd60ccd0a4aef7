/*
 * Checks the arithmetic behind the tour's animations by asking for the picture at chosen times and
 * comparing numbers, so nothing is drawn and no test waits for a clock. Times are seconds, and
 * looping stages are read at their phase within the period. The motion lists are checked beside
 * the curves they belong to, since motionAt decides from them whether a stage has to be redrawn
 * and how long it may rest. Confetti is the one part with chance in it, and a scripted source
 * fixes its draws.
 */
#include "onboarding/TourTimelines.h"
#include "ScriptedRandom.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TourTimelines;

// Both cards run the same row logic on one clock; the offset alone makes the focus card start
// later. At 2.6 the always card has just released its first row while the focus card already
// strikes its own.
TEST(RulesStage, RowsAreStruckInTurnOnTheirOwnWindows) {
    struct Row {
        double t;
        std::array<bool, 3> always;
        std::array<bool, 3> focus;
    };
    const Row rows[] = {
        {.t = 0.0, .always = {false, false, false}, .focus = {false, false, false}},
        {.t = 0.2, .always = {true, false, false}, .focus = {false, false, false}},
        {.t = 1.0, .always = {true, true, true}, .focus = {false, false, false}},
        {.t = 2.6, .always = {false, true, true}, .focus = {true, false, false}},
        {.t = 3.5, .always = {false, false, false}, .focus = {true, true, true}},
        {.t = 5.5, .always = {false, false, false}, .focus = {false, false, true}},
        {.t = 5.95, .always = {false, false, false}, .focus = {false, false, false}},
    };
    for (const Row& r : rows) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rowStruck(rowLocalTime(r.t, 0, i)), r.always[i]) << r.t << " always " << i;
            EXPECT_EQ(rowStruck(rowLocalTime(r.t, kFocusCardOffset, i)), r.focus[i])
                << r.t << " focus " << i;
        }
    }
}

// A row is struck strictly between 0 and 2.6 of its local time. Rows that have not started yet get
// a negative local time, which must read as not struck.
TEST(RulesStage, EdgesOfAWindowAreNotStruckAndThePawPopsFirst) {
    EXPECT_FALSE(rowStruck(0.0));
    EXPECT_FALSE(rowStruck(2.6));
    EXPECT_FALSE(rowStruck(-0.1)); // a negative remainder
    EXPECT_LT(rowLocalTime(0.1, kFocusCardOffset, 0), 0);
    // The paw is half again as large just after the strike and back at its plain size by 0.25,
    // where it stays.
    EXPECT_EQ(pawScale(0.1), 1.5);
    EXPECT_EQ(pawScale(0.25), 1.0);
    EXPECT_EQ(pawScale(1.0), 1.0);
}

// The phase is what remains after whole periods are taken off: 6003.5 seconds after the reference
// date is 1000 turns of 6 seconds plus 3.5.
TEST(LoopPhase, ComesFromTheWallClockSinceTheReferenceDate) {
    EXPECT_DOUBLE_EQ(loopPhase(kReferenceDate + 6 * 1000 + 3.5, kRulesPeriod), 3.5);
    EXPECT_NEAR(loopPhase(kReferenceDate + 4.2 * 10 + 1.0, kPromptPeriod), 1.0, 1e-9);
    // A clock set before the reference date still gets a phase inside the loop: -1 wraps up to 5
    // and does not stay negative, as a row's local time may.
    EXPECT_NEAR(loopPhase(kReferenceDate - 1.0, kRulesPeriod), 5.0, 1e-9);
}

TEST(PromptStage, ThePointerGlidesClicksAndGivesWayToTheCheckMark) {
    struct Row {
        double t;
        double x;
        double y;
        bool pressed;
        double success;
    };
    // The pointer waits until 0.3, glides until 1.4 and is down at 1.6 but up again by 1.75. The
    // check mark is full from 2.2 to 3.4 and gone by 3.8, so the loop restarts from the plain
    // prompt.
    const Row rows[] = {
        {.t = 0.0, .x = 170, .y = 120, .pressed = false, .success = 0},
        {.t = 0.3, .x = 170, .y = 120, .pressed = false, .success = 0},
        {.t = 1.4, .x = 62, .y = 54, .pressed = false, .success = 0},
        {.t = 1.5, .x = 62, .y = 54, .pressed = false, .success = 0},
        {.t = 1.6, .x = 62, .y = 54, .pressed = true, .success = 0},
        {.t = 1.75, .x = 62, .y = 54, .pressed = false, .success = 0},
        {.t = 2.2, .x = 62, .y = 54, .pressed = false, .success = 1},
        {.t = 3.4, .x = 62, .y = 54, .pressed = false, .success = 1},
        {.t = 3.8, .x = 62, .y = 54, .pressed = false, .success = 0},
        {.t = 4.1, .x = 62, .y = 54, .pressed = false, .success = 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        const PromptFrame f = promptFrame(r.t);
        EXPECT_NEAR(f.cursorOffset.x(), r.x, 1e-9);
        EXPECT_NEAR(f.cursorOffset.y(), r.y, 1e-9);
        EXPECT_EQ(f.pressed, r.pressed);
        EXPECT_EQ(f.cursorScale, r.pressed ? 0.9 : 1.0);
        EXPECT_NEAR(f.success, r.success, 1e-9);
        // The other looks all derive from success, so the prompt fades exactly as the check mark
        // appears. At success 1 the check is at scale 1 and the prompt has shrunk to 0.94.
        EXPECT_NEAR(f.mockOpacity, 1 - r.success, 1e-9);
        EXPECT_NEAR(f.checkOpacity, r.success, 1e-9);
        EXPECT_NEAR(f.checkScale, 0.6 + 0.4 * r.success, 1e-9);
        EXPECT_NEAR(f.mockScale, 1 - 0.06 * r.success, 1e-9);
    }
    // Half way through the glide the pointer is half way.
    EXPECT_NEAR(promptFrame(0.85).cursor, 0.5, 1e-9);
}

TEST(Swing, EasesThereAndBackForever) {
    struct Row {
        double elapsed;
        double value;
    };
    // The duration is one way only, so there and back takes twice as long: 28 seconds here, and 42
    // is one full cycle plus 14, at the far end again.
    const Row rows[] = {
        {.elapsed = 0, .value = 0},    {.elapsed = 7, .value = 0.5}, {.elapsed = 14, .value = 1},
        {.elapsed = 21, .value = 0.5}, {.elapsed = 28, .value = 0},  {.elapsed = 42, .value = 1},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(swing(r.elapsed, kWallpaperSwing), r.value, 1e-6) << r.elapsed;
    // Slow at the ends, quick in the middle.
    EXPECT_LT(swing(1.4, 14), 0.1 * 0.5);
    // The pulse stays within one percent of full size: 1.01 at one end of the swing, 0.99 at the
    // other.
    EXPECT_NEAR(pulseScale(swing(1.6, kPulseSwing)), 1.01, 1e-9);
    EXPECT_NEAR(pulseScale(swing(3.2, kPulseSwing)), 0.99, 1e-9);
    // The arrow bobs vertically only, from 52 up to 40, while x stays at 205.
    EXPECT_NEAR(arrowOffset(swing(0.7, kBobSwing)).y(), 40, 1e-9);
    EXPECT_NEAR(arrowOffset(0).y(), 52, 1e-9);
    EXPECT_EQ(arrowOffset(0.3).x(), 205);
}

TEST(Wallpaper, BlobsGlideBetweenTheirTwoOffsets) {
    const Blob& first = wallpaperBlobs()[0];
    EXPECT_EQ(blobOffset(first, 0), QPointF(-200, -110));
    EXPECT_EQ(blobOffset(first, 1), QPointF(-260, -150));
    EXPECT_EQ(blobOffset(wallpaperBlobs()[3], 0.5), QPointF(280, 190));
}

// Each sample may equal the last but not fall below it, and none may pass 1. After 1.47 times the
// response the spring is within a thousandth of its goal, which is why an animation can stop
// there.
TEST(Spring, SettlesWithoutOvershoot) {
    double last = 0;
    for (double t = 0.01; t < 1.0; t += 0.01) {
        const double v = spring(t, 0.45);
        EXPECT_GE(v, last);
        EXPECT_LE(v, 1.0);
        last = v;
    }
    EXPECT_GT(spring(0.45 * 1.47, 0.45), 0.999);
}

TEST(Confetti, PiecesDrawTheirFiveNumbersInOrderAndCycleThePalette) {
    ScriptedRandom random;
    // Every piece takes five draws, so the whole script has to be queued before makeConfetti runs.
    for (int i = 0; i < kConfettiPieces; ++i)
        random.script({0.0, 1.0, 0.5, 0.0, 1.0});
    const auto pieces = makeConfetti(random);
    ASSERT_EQ(pieces.size(), size_t(kConfettiPieces));
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].x, 0.0);
        // A draw of 1.0 gives the top speed, 300, and the longest delay, 0.6; 0.5 gives no spin
        // and 0.0 the smallest size, 5.
        EXPECT_EQ(pieces[i].speed, 300.0);
        EXPECT_EQ(pieces[i].spin, 0.0);
        EXPECT_EQ(pieces[i].size, 5.0);
        EXPECT_EQ(pieces[i].delay, 0.6);
        // The colour comes from the piece's index and uses up no draw; piece 20 gets 20 % 7 = 6.
        EXPECT_EQ(pieces[i].color, int(i % 7));
    }
    EXPECT_EQ(pieces[14].color, 0); // orange
    EXPECT_EQ(pieces[20].color, 6); // white
}

namespace {
ConfettiPiece piece(double speed, double delay, double x = 0.5) {
    return {.x = x, .speed = speed, .spin = 2, .size = 8, .color = 0, .delay = delay};
}
} // namespace

TEST(Confetti, FramesFallFadeAndStop) {
    struct Row {
        const char* what;
        ConfettiPiece p;
        double elapsed;
        bool drawn;
        double alpha;
    };
    const Row rows[] = {
        {.what = "not started", .p = piece(200, 0.3), .elapsed = 0.3, .drawn = false},
        {.what = "just started", .p = piece(200, 0.3), .elapsed = 0.31, .drawn = true, .alpha = 1},
        {.what = "fast, still in", .p = piece(300, 0), .elapsed = 1.10, .drawn = true, .alpha = 1},
        {.what = "fast, gone", .p = piece(300, 0), .elapsed = 1.11, .drawn = false},
        {.what = "slow, still in", .p = piece(160, 0), .elapsed = 1.67, .drawn = true, .alpha = 1},
        {.what = "slow, gone", .p = piece(160, 0), .elapsed = 1.68, .drawn = false},
        {.what = "fading", .p = piece(10, 2.8), .elapsed = 3.5, .drawn = true, .alpha = 0.5},
        {.what = "before the fade", .p = piece(10, 2.8), .elapsed = 2.9, .drawn = true, .alpha = 1},
        {.what = "over", .p = piece(10, 3.9), .elapsed = 4.0, .drawn = false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto frame = confettiFrame({r.p}, r.elapsed, 760, 340);
        // This has to stop the test on a mismatch, because frame[0] is read below.
        ASSERT_EQ(frame.size(), r.drawn ? 1u : 0u);
        if (r.drawn) {
            EXPECT_NEAR(frame[0].alpha, r.alpha, 1e-9);
            const double dt = r.elapsed - r.p.delay;
            EXPECT_NEAR(frame[0].y, 40 * dt * dt + r.p.speed * dt - 20, 1e-9);
            EXPECT_NEAR(frame[0].x, 380 + 18 * std::sin(5 + 3 * dt), 1e-9);
            EXPECT_NEAR(frame[0].angle, 2 * dt, 1e-9);
        }
    }
    EXPECT_TRUE(confettiFrame({}, 1.0, 760, 340).empty());
}

// An easing must end at exactly 1, but the spring is only about 0.999 there, so the two curves may
// differ slightly; hence the 2e-3 below.
TEST(Spring, AsAnEasingItStartsAtZeroEndsAtOneAndNeverOvershoots) {
    EXPECT_EQ(springEasing(0), 0);
    EXPECT_EQ(springEasing(1), 1);
    double last = 0;
    for (double p = 0.02; p < 1; p += 0.02) {
        EXPECT_GT(springEasing(p), last) << p;
        last = springEasing(p);
    }
    // The same curve as the spring itself, read at the animation's own time.
    const double response = 0.45;
    const double seconds = springMilliseconds(response) / 1000.0;
    EXPECT_NEAR(springEasing(0.3), spring(0.3 * seconds, response), 2e-3);
    // The length is 1.47 times the response, in whole milliseconds: 0.45 gives 661.5, rounded to
    // 662, and 0.5 gives 735.
    EXPECT_EQ(springMilliseconds(kNavigationSpring), 662);
    EXPECT_EQ(springMilliseconds(kDotsSpring), 735);
}

TEST(StepMoves, PagesSlideInTheDirectionOfTheMoveAndTheStageGrowsIn) {
    struct Row {
        double progress;
        bool forward;
        PageFrame page;
    };
    // Going forward the old page leaves to the left by 36 while the new one comes in from 36 on
    // the right; going back changes the signs of the offsets and leaves the opacities alone.
    const Row rows[] = {
        {.progress = 0, .forward = true, .page = {0, 1, 36, 0}},
        {.progress = 0.5, .forward = true, .page = {-18, 0.5, 18, 0.5}},
        {.progress = 1, .forward = true, .page = {-36, 0, 0, 1}},
        {.progress = 0, .forward = false, .page = {0, 1, -36, 0}},
        {.progress = 1, .forward = false, .page = {36, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.progress << (r.forward ? " forward" : " back"));
        const PageFrame f = pageTransition(r.progress, r.forward);
        EXPECT_DOUBLE_EQ(f.oldOffset, r.page.oldOffset);
        EXPECT_DOUBLE_EQ(f.oldOpacity, r.page.oldOpacity);
        EXPECT_DOUBLE_EQ(f.newOffset, r.page.newOffset);
        EXPECT_DOUBLE_EQ(f.newOpacity, r.page.newOpacity);
    }
    EXPECT_DOUBLE_EQ(stageTransition(0).newScale, 0.96);
    EXPECT_DOUBLE_EQ(stageTransition(0).newOpacity, 0);
    EXPECT_DOUBLE_EQ(stageTransition(0).oldOpacity, 1);
    EXPECT_DOUBLE_EQ(stageTransition(1).newScale, 1);
    EXPECT_DOUBLE_EQ(stageTransition(1).oldOpacity, 0);
}

// What the old dot loses the new one gains, so the row of dots does not shift during a move. Half
// way from dot 1 to dot 2 both are 7 + 11 * 0.5 = 12.5 wide.
TEST(StepMoves, TheDotsTradeWidthAndColourAndKeepTheirLength) {
    for (double p : {0.0, 0.3, 1.0}) {
        double total = 0;
        for (int i = 0; i < 6; ++i)
            total += dotWidth(i, 1, 2, p);
        EXPECT_DOUBLE_EQ(total, 5 * 7 + 18) << p;
    }
    EXPECT_DOUBLE_EQ(dotWidth(1, 1, 2, 0), 18);
    EXPECT_DOUBLE_EQ(dotWidth(2, 1, 2, 0.5), 12.5);
    EXPECT_DOUBLE_EQ(dotWidth(2, 1, 2, 1), 18);
    EXPECT_DOUBLE_EQ(dotAccent(1, 1, 2, 0.25), 0.75);
    EXPECT_DOUBLE_EQ(dotAccent(2, 1, 2, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(dotAccent(4, 1, 2, 0.25), 0);
}

TEST(Motions, ALoopWakesAtItsMotionsAndAtItsJumpsOnly) {
    // Each motion is a start, an end and a frame rate. Equal start and end make a jump: nothing
    // moves, but the loop must wake then to draw the new look.
    const std::vector<Motion> motions = {{1, 2, 30}, {3, 3, 0}, {0, 0, 0}};
    struct Row {
        double t;
        bool moving;
        double untilChange;
    };
    // While a motion runs, untilChange counts to its end, otherwise to the next start or jump. A
    // timer may fire slightly early, so 3.9995 counts as the turn at 4 and the next wait is the
    // full second to the motion at 1; without that the loop would wake again after 0.0005.
    const Row rows[] = {
        {.t = 0.5, .moving = false, .untilChange = 0.5},
        {.t = 1.0, .moving = true, .untilChange = 1.0},
        {.t = 1.25, .moving = true, .untilChange = 0.75},
        {.t = 2.0, .moving = false, .untilChange = 1.0},   // the jump at 3
        {.t = 3.0, .moving = false, .untilChange = 1.0},   // then the loop's end
        {.t = 3.9995, .moving = false, .untilChange = 1},  // a hair early: on time
        {.t = 0.9995, .moving = true, .untilChange = 1.0}, // a hair before its start
        {.t = 8.5, .moving = false, .untilChange = 0.5},   // the loop's next turn
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        const MotionState s = motionAt(motions, 4, r.t);
        EXPECT_EQ(s.moving, r.moving);
        EXPECT_NEAR(s.untilChange, r.untilChange, 1e-9);
        EXPECT_EQ(s.fps, r.moving ? 30 : 0);
    }
    // A picture that always moves.
    EXPECT_TRUE(motionAt({{0, 28, 8}}, 28, 13).moving);
}

// The struck flag flips at once, while amount follows on a spring between 0 and 1. That is why a
// row released at 2.6 is no longer struck at 2.65 but still looks mostly struck.
TEST(RulesStage, RowsSpringBetweenTheirLooksAndRestInBetween) {
    const RowState justStruck = rulesRow(0.05, 0, 0);
    EXPECT_TRUE(justStruck.struck);
    EXPECT_GT(justStruck.amount, 0);
    EXPECT_LT(justStruck.amount, 0.5);
    EXPECT_EQ(justStruck.pawScale, 1.5);
    const RowState settled = rulesRow(1.5, 0, 0);
    EXPECT_NEAR(settled.amount, 1, 1e-3);
    EXPECT_EQ(settled.pawScale, 1.0);
    const RowState justBack = rulesRow(2.65, 0, 0);
    EXPECT_FALSE(justBack.struck);
    EXPECT_GT(justBack.amount, 0.5);
    // The last row springs back across the loop's end, then rests in its plain look.
    EXPECT_GT(rulesRow(0.1, kFocusCardOffset, 2).amount, 0.01);
    EXPECT_NEAR(rulesRow(1.0, kFocusCardOffset, 2).amount, 0, 1e-3);
    // Each of the twelve changes has its motion; between them the stage sleeps.
    EXPECT_EQ(rulesMotions().size(), 12u);
    // Two cards of three rows, each struck and released once, make the twelve. At 1.5 the first
    // card has settled and the second has not begun.
    EXPECT_FALSE(motionAt(rulesMotions(), kRulesPeriod, 1.5).moving);
    EXPECT_TRUE(motionAt(rulesMotions(), kRulesPeriod, 0.1).moving);
}

// One period scrolls two cards with a rest between: half a step at 0.4 of the period, one whole
// step at 0.6, two just before the end, after which the offset starts from 0 again.
TEST(DeskScene, TheFeedScrollsOneCardAtATimeAndTheSteamRises) {
    EXPECT_EQ(feedOffset(0.5), 0);
    EXPECT_NEAR(feedOffset(0.4 * kFeedPeriod), kFeedCardStep / 2, 1e-6);
    EXPECT_EQ(feedOffset(0.6 * kFeedPeriod), kFeedCardStep);
    EXPECT_NEAR(feedOffset(kFeedPeriod - 1e-9), 2 * kFeedCardStep, 1e-3);
    EXPECT_FALSE(motionAt(feedMotions(), kFeedPeriod, 0.5).moving);
    EXPECT_TRUE(motionAt(feedMotions(), kFeedPeriod, 1.2).moving);
    EXPECT_NEAR(steam(0).opacity, 0, 1e-9);
    EXPECT_NEAR(steam(kSteamPeriod / 2).opacity, 0.8, 1e-9);
    EXPECT_NEAR(steam(kSteamPeriod / 2).rise, 2, 1e-9);
}

// The end is the delay plus the time to fall to y = 360: 40 * dt * dt + 160 * dt - 20 = 360 gives
// dt = sqrt(13.5) - 2, about 1.674. It has to agree with confettiFrame, or the burst would stop
// with a piece still showing or run on with none.
TEST(Confetti, TheBurstEndsWhenItsLastPieceHasFallenOut) {
    // The slowest piece, the latest: 0.6 + 1.674 s in a 340-point canvas.
    EXPECT_NEAR(confettiEnd({piece(160, 0.6)}, 340), 0.6 + 1.6745, 1e-3);
    EXPECT_TRUE(confettiFrame({piece(160, 0.6)}, 0.6 + 1.675, 760, 340).empty());
    EXPECT_FALSE(confettiFrame({piece(160, 0.6)}, 0.6 + 1.67, 760, 340).empty());
    // Never past the burst's four seconds.
    EXPECT_EQ(confettiEnd({piece(1, 3.9)}, 340), kConfettiSeconds);
    // With no pieces there is nothing to wait for, so the burst is over at 0.
    EXPECT_EQ(confettiEnd({}, 340), 0);
}
