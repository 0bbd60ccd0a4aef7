// The idle brain's choices: first as a table of state to plan, then on a whole cat, with
// the scripted random source pinning every draw.

#include "cat/CatIdleBrain.h"
#include "CatFixture.h"
#include "cat/CatGround.h"
#include "platform/linux/StdRandomSource.h"

namespace {

// --- The brain alone

// The brain over one 1440 by 900 screen and a cat of the default size, 150, whose home is
// (1210, 26).
class CatIdleBrainTest : public ::testing::Test {
protected:
    CatIdleBrainTest() { screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875}); }

    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    DeskSettings settings{prefs};
    ScreenGeometry geometry{screens, windows};
    CatGround ground{settings, geometry};
    ScriptedRandom random;
    // Built from the random source and the ground, so it has to be declared after both.
    CatIdleBrain brain{random, ground};
};

// One row: what the brain is shown, the numbers it draws, what it decides.
struct BrainCase {
    const char* scenario;
    CatActivity activity = CatActivity::idle;
    // Whether a step of the current plan is still running. It decides if "keep going" is possible:
    // a draw of 0.8 keeps a running idle pose, but starts the rest plan when no step is left.
    bool stepRuns = true;
    bool walking = false;
    bool focusActive = false;
    bool quiet = false;
    bool userAway = false;
    // More than 180 s without interaction sends an idle cat to sleep outside a session; exactly
    // 180 does not.
    double sinceInteraction = 10;
    // Seconds until the decision falls due; 0 is due now.
    double dueIn = 0;
    // Asks for a decision before it is due. It does not override a chase, nor wake a sleeping cat
    // whose step still runs.
    bool force = false;
    // Taken in this order. The row fails if the brain leaves a number over, so the list also fixes
    // how many draws each path makes.
    QList<double> draws;
    bool decides = true;
    // The plan started, one step a line; empty when the running plan goes on.
    QStringList plan;
    // The activity the decision sets, which is not always what the plan shows: a cat that wanders
    // stays idle, and one that thinks during a session stays working.
    CatActivity then = CatActivity::idle;
    // The next decision, in seconds from now.
    double next = 0;
};

TEST_F(CatIdleBrainTest, TurnsStateAndDrawsIntoAPlan) {
    using A = CatActivity;
    // Each draw from 0 to 1 is stretched linearly over its range. For the next decision, 0.5 over
    // 14 to 32 s gives 14 + 0.5 * 18 = 23, over 40 to 80 s it gives 60, and over 8 to 20 minutes
    // of sleep it gives 14 minutes, or 840 s. Waking uses 20 to 40 s. The wander row starts from
    // the home (1210, 26): x moves by -280, y by +60, and the speed is halfway between 70 and 110.
    const QList<BrainCase> cases = {
        // No session: r picks the plan, the last draw the next decision in 14 to 32 s.
        {.scenario = "0.4 grooms: idle two",
         .draws = {0.4, 0.5},
         .plan = {"idle2 6.5", "idle"},
         .next = 23},
        {.scenario = "0.5999 is still idle two",
         .draws = {0.5999, 0.5},
         .plan = {"idle2 6.5", "idle"},
         .next = 23},
        {.scenario = "0.6 is idle three",
         .draws = {0.6, 0.5},
         .plan = {"idle3 8", "idle"},
         .next = 23},
        {.scenario = "a camera on takes the wander share for idle two",
         .quiet = true,
         .draws = {0.2, 0.5},
         .plan = {"idle2 6.5", "idle"},
         .next = 23},
        {.scenario = "nobody watching: the cat stays where the user left it",
         .userAway = true,
         .draws = {0.2, 0.5},
         .plan = {"idle2 6.5", "idle"},
         .next = 23},
        {.scenario = "0.8 keeps the idle pose that runs", .draws = {0.8, 0.5}, .next = 23},
        {.scenario = "even at exactly 1", .draws = {1.0, 0.5}, .next = 23},
        {.scenario = "0.8 while celebrating rests",
         .activity = A::celebrating,
         .draws = {0.8, 0.0},
         .plan = {"idle"},
         .next = 14},
        {.scenario = "0.8 once the plan has run out rests",
         .stepRuns = false,
         .dueIn = 10,
         .force = true,
         .draws = {0.8, 1.0},
         .plan = {"idle"},
         .next = 32},
        {.scenario = "below 0.4 wanders: the target's x and y, the speed, then the next decision",
         .draws = {0.39, 0.0, 1.0, 0.5, 1.0},
         .plan = {"walk to (930, 86) at 90", "idle"},
         .next = 32},
        // Nothing to decide: no draw at all.
        {.scenario = "not due yet", .dueIn = 0.5, .decides = false},
        {.scenario = "held", .activity = A::held, .decides = false},
        {.scenario = "petted", .activity = A::petting, .decides = false},
        {.scenario = "chasing, even when forced",
         .activity = A::chasing,
         .stepRuns = false,
         .force = true,
         .decides = false},
        {.scenario = "on a walk", .walking = true, .decides = false},
        {.scenario = "on a walk during a session",
         .walking = true,
         .focusActive = true,
         .decides = false},
        // Sleep and waking.
        {.scenario = "181 s without interaction: sleep for 8 to 20 minutes",
         .sinceInteraction = 181,
         .draws = {0.5},
         .plan = {"sleep"},
         .then = A::sleeping,
         .next = 840},
        {.scenario = "180 s exactly: still awake",
         .sinceInteraction = 180,
         .draws = {0.9, 0.0},
         .next = 14},
        {.scenario = "asleep and due: the wake stretch",
         .activity = A::sleeping,
         .sinceInteraction = 1000,
         .draws = {0.0},
         .plan = {"stretch 2.4", "idle"},
         .next = 20},
        {.scenario = "asleep, asked early by a plan that ran out: nothing",
         .activity = A::sleeping,
         .sinceInteraction = 1000,
         .dueIn = 500,
         .force = true,
         .decides = false},
        {.scenario = "asleep without a step, asked early: wakes",
         .activity = A::sleeping,
         .stepRuns = false,
         .sinceInteraction = 1000,
         .dueIn = 500,
         .force = true,
         .draws = {1.0},
         .plan = {"stretch 2.4", "idle"},
         .next = 40},
        // Focus sessions: no keep draw unless working with a step; then r of b, the name
        // for a think, the next decision in 40 to 80 s.
        {.scenario = "a session starting while asleep goes straight to work",
         .activity = A::sleeping,
         .focusActive = true,
         .sinceInteraction = 1000,
         .force = true,
         .draws = {0.1, 0.0},
         .plan = {"work"},
         .then = A::working,
         .next = 40},
        {.scenario = "an idle cat goes to work, even with a low draw",
         .focusActive = true,
         .draws = {0.1, 0.5},
         .plan = {"work"},
         .then = A::working,
         .next = 60},
        {.scenario = "working: 0.25 keeps the plan",
         .activity = A::working,
         .focusActive = true,
         .draws = {0.25, 0.5},
         .then = A::working,
         .next = 60},
        {.scenario = "working: below 0.3 thinks, here studies",
         .activity = A::working,
         .focusActive = true,
         .draws = {0.24, 0.29, 0.5, 0.5},
         .plan = {"study 6", "work"},
         .then = A::working,
         .next = 60},
        {.scenario = "a name drawn at 1 is the last, never one past it",
         .activity = A::working,
         .focusActive = true,
         .draws = {0.1, 0.0, 1.0, 0.5},
         .plan = {"idle2 6", "work"},
         .then = A::working,
         .next = 60},
        {.scenario = "a name drawn at 0 is the first",
         .activity = A::working,
         .focusActive = true,
         .draws = {0.1, 0.0, 0.0, 0.5},
         .plan = {"think 6", "work"},
         .then = A::working,
         .next = 60},
        {.scenario = "working: 0.3 restarts the work",
         .activity = A::working,
         .focusActive = true,
         .draws = {0.1, 0.3, 0.5},
         .plan = {"work"},
         .then = A::working,
         .next = 60},
        {.scenario = "working without a step: no keep draw",
         .activity = A::working,
         .stepRuns = false,
         .focusActive = true,
         .draws = {0.29, 0.0, 0.5},
         .plan = {"think 6", "work"},
         .then = A::working,
         .next = 60},
        {.scenario = "no sleep during a session, however long untouched",
         .activity = A::working,
         .focusActive = true,
         .sinceInteraction = 1000,
         .draws = {0.5, 1.0},
         .then = A::working,
         .next = 80},
    };
    // Large enough that the longest wait in the table, 1000 s without interaction, still gives a
    // last interaction at time 0 and not before it.
    const double now = 1000;
    for (const BrainCase& c : cases) {
        // The rows hold times relative to now, while the brain takes absolute ones. A dueIn of 0
        // makes nextDecision equal to now, which must already count as due.
        const CatIdleBrain::State state{.activity = c.activity,
                                        .stepRuns = c.stepRuns,
                                        .walking = c.walking,
                                        .focusActive = c.focusActive,
                                        .quiet = c.quiet,
                                        .userAway = c.userAway,
                                        .now = now,
                                        .nextDecision = now + c.dueIn,
                                        .lastInteraction = now - c.sinceInteraction};
        for (double r : c.draws)
            random.push(r);
        const std::optional<CatIdleBrain::Decision> d = brain.decide(state, c.force);
        // An assertion that ends the test, because the lines below read the decision and the later
        // rows would start with this row's leftover draws.
        ASSERT_EQ(d.has_value(), c.decides) << c.scenario;
        // Checked before the early continue, so a row that decides nothing also proves that it
        // drew nothing. This check names the scenario when it fails.
        EXPECT_EQ(random.remaining(), 0) << c.scenario;
        random.expectDrained();
        if (!d)
            continue;
        EXPECT_EQ(d->plan ? describe(*d->plan) : QStringList{}, c.plan) << c.scenario;
        // A missing plan and a plan without steps both become an empty list above. This tells them
        // apart: "keep what runs" must be a decision with no plan at all.
        EXPECT_EQ(d->plan.has_value(), !c.plan.isEmpty()) << c.scenario;
        EXPECT_EQ(d->activity, c.then) << c.scenario;
        EXPECT_NEAR(d->nextDecision - now, c.next, 1e-9) << c.scenario;
    }
}

// The target is offset from the home, not from where the cat stands, so repeated walks cannot
// drift away. The home (0, 0) is first clamped to (56.25, 5.625). Draws of 0 then aim 280 to the
// left and 40 down, off the screen, and must be pulled back; draws of 1 and 1 aim at (336.25,
// 65.625), which is already inside.
TEST_F(CatIdleBrainTest, WanderTargetStaysInsideTheScreenBandNearACorner) {
    prefs.seed("homeX", 0.0);
    prefs.seed("homeY", 0.0);
    DeskSettings cornered(prefs);
    CatGround corner(cornered, geometry);
    CatIdleBrain cornerBrain(random, corner);
    const double s = 150.0 / 320;
    for (const auto& [rx, ry] : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{0.0, 1.0}}) {
        random.script({rx, ry});
        const Point p = cornerBrain.wanderTarget();
        EXPECT_GE(p.x, 120 * s);
        EXPECT_LE(p.x, 1440 - 120 * s);
        EXPECT_GE(p.y, 12 * s);
        EXPECT_LE(p.y, 900 - 205 * s);
    }
}

// --- The brain on a whole cat

class CatIdleBrainOnTheCat : public CatFixture {
protected:
    // Makes the next decision due at the next frame and runs that frame.
    void decideNow() {
        cat->setNextDecision(clock.mediaTime());
        advance(0.1);
    }
    // Counts from the present clock, not from the moment of the decision. After decideNow up to
    // 0.1 s may have passed, which is why callers compare with a tolerance of 0.11.
    double nextIn() const { return cat->nextDecision() - clock.mediaTime(); }
};

struct IdleCase {
    const char* name;
    double r;
    bool quiet;
    QStringList plays;
};

TEST_F(CatIdleBrainOnTheCat, IdleChoiceFollowsTheDraw) {
    const QList<IdleCase> cases = {
        {"idle two", 0.4, false, {"idle2"}},
        {"idle two, top of its share", 0.5999, false, {"idle2"}},
        {"idle three", 0.6, false, {"idle3"}},
        {"a camera on takes the wander share for idle two", 0.2, true, {"idle2"}},
        {"keeps the idle pose that runs: no new play", 0.8, false, {}},
        {"even at exactly 1", 1.0, false, {}},
    };
    for (const IdleCase& c : cases) {
        // The old cat goes before the new one is made, so that two cats do not draw from the one
        // scripted source.
        cat.reset();
        makeSettledCat(150);
        cat->setQuiet(c.quiet);
        // The second number sets the next decision: 14 + 0.5 * 18 = 23 s.
        random.script({c.r, 0.5});
        decideNow();
        EXPECT_EQ(web->names(), c.plays) << c.name;
        EXPECT_EQ(cat->activity(), Activity::idle) << c.name;
        EXPECT_NEAR(nextIn(), 23, 0.11) << c.name;
        random.expectDrained();
    }
}

TEST_F(CatIdleBrainOnTheCat, IdleTwoHoldsSixAndAHalfSecondsThenIdles) {
    makeSettledCat(150);
    random.script({0.4, 0.5});
    decideNow();
    ASSERT_EQ(lastPlayed(), "idle2");
    const double from = playedAt("idle2");
    runUntilPlayed("idle", 8);
    // The pose may not end early, and it may overrun by no more than 0.1 s, the time until a frame
    // notices that the hold is over.
    EXPECT_GE(playedAt("idle") - from, 6.5);
    EXPECT_LE(playedAt("idle") - from, 6.6 + 1e-9);
}

// The counterpart of the row that keeps the idle pose: the same draw of 0.8 must replace a
// celebration, or the cat would go on celebrating until some later decision.
TEST_F(CatIdleBrainOnTheCat, HighDrawWhileCelebratingRunsTheRestPlan) {
    makeSettledCat(150);
    cat->run({Pose{"happy", {}}}, Activity::celebrating);
    // Forgets the "happy" pose, so the names checked below are those the brain started.
    web->clear();
    random.script({0.8, 0.0});
    decideNow();
    EXPECT_EQ(web->names(), (QStringList{"idle"}));
    EXPECT_EQ(cat->activity(), Activity::idle);
}

TEST_F(CatIdleBrainOnTheCat, WanderWalksToTheTargetAtTheDrawnSpeed) {
    makeSettledCat(150);
    // r, then x offset U(-280, 280), y offset U(-40, 60), speed U(70, 110), next U(14, 32).
    random.script({0.39, 0.0, 1.0, 0.5, 1.0});
    decideNow();
    EXPECT_EQ(web->names(), (QStringList{"walk"}));
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_NEAR(nextIn(), 32, 0.11);
    // From (1210, 26) to (930, 86) at 90 points per second.
    const double started = playedAt("walk");
    const double arrived = runUntilPlayed("idle");
    // The way is hypot(280, 60), about 286.4 points, so at 90 points a second it takes about 3.18
    // s. Arrival is seen at a frame, hence the allowance of a sixtieth of a second.
    EXPECT_GE(arrived - started, std::hypot(280, 60) / 90);
    EXPECT_LE(arrived - started, std::hypot(280, 60) / 90 + 1.0 / 60 + 1e-9);
    // An exact comparison: the walk has to end on the target itself, not a fraction of a step
    // before or past it.
    EXPECT_EQ(cat->anchor(), (Point{1210 - 280, 26 + 60}));
}

TEST_F(CatIdleBrainOnTheCat, UntouchedCatSleepsThenWakesThenSleepsAgain) {
    makeSettledCat(150);
    // Three minutes after it was made is not yet enough.
    cat->setNextDecision(born + 179.9);
    // Moves the clock to 179.85 s after birth, so that the short advance below crosses the
    // decision at 179.9, just under the 180 s limit. The draw of 0.9 then keeps the idle pose,
    // which is why no play is recorded.
    clock.advance(179.85 - (clock.mediaTime() - born));
    random.script({0.9, 0.5});
    advance(0.2);
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_TRUE(web->names().isEmpty());

    // Jump the next decision to 181 s without interaction.
    cat->setNextDecision(born + 181.05);
    clock.advance(181 - (clock.mediaTime() - born));
    // Falling asleep takes a single draw, the length of the sleep; no number is spent on choosing
    // a plan.
    random.script({0.5});
    advance(0.2);
    EXPECT_EQ(cat->activity(), Activity::sleeping);
    EXPECT_EQ(web->names(), (QStringList{"sleep"}));
    EXPECT_NEAR(nextIn(), 840, 0.2);

    // A plan that ran out asks early: nothing, no draw.
    cat->decide(true);
    EXPECT_EQ(cat->activity(), Activity::sleeping);

    // Waking also takes one draw, for the next decision: 0 gives the shortest wait, 20 s.
    random.script({0.0});
    advance(840.1);
    EXPECT_EQ(cat->activity(), Activity::idle);
    // Only the stretch shows so far, since the idle pose follows it 2.4 s later.
    EXPECT_EQ(web->names(), (QStringList{"sleep", "stretch"}));
    EXPECT_NEAR(nextIn(), 20, 0.2);

    // The brain's own plans are no interaction, so the next decision sends it back to sleep.
    random.script({1.0});
    advance(20.1);
    EXPECT_EQ(cat->activity(), Activity::sleeping);
    EXPECT_NEAR(nextIn(), 1200, 0.2);
    // The stretch held 2.4 s before the idle pose.
    ASSERT_EQ(web->names(), (QStringList{"sleep", "stretch", "idle", "sleep"}));
    EXPECT_GE(web->plays[2].at - web->plays[1].at, 2.4);
    EXPECT_LE(web->plays[2].at - web->plays[1].at, 2.5 + 1e-9);
}

TEST_F(CatIdleBrainOnTheCat, InteractionKeepsTheCatAwake) {
    makeSettledCat(150);
    clock.advance(170);
    random.script({0.0});
    cat->play({Pose{"happy", {}}}, Activity::celebrating);
    cat->setNextDecision(clock.mediaTime() + 15);
    random.script({0.8, 0.0});
    advance(15.1);
    EXPECT_EQ(cat->activity(), Activity::idle);
}

TEST_F(CatIdleBrainOnTheCat, CameraChangeWakesASleepingCatAtTheNextFrame) {
    makeSettledCat(150);
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    // Puts the next decision far off, so that the wake-up below can come only from making it due
    // by hand.
    cat->setNextDecision(clock.mediaTime() + 900);
    advance(1);
    random.script({0.0});
    // What the launch does when a camera goes on: the decision falls due at once.
    cat->setQuiet(true);
    // Time 0 lies in the past, so the decision is due at the next frame. For a sleeping cat a due
    // decision means waking, whether or not a camera is on.
    cat->setNextDecision(0);
    advance(0.1);
    EXPECT_EQ(lastPlayed(), "stretch");
}

TEST_F(CatIdleBrainOnTheCat, SessionStartingWhileAsleepGoesStraightToWork) {
    makeSettledCat(150);
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    web->clear();
    focusActive = true;
    // The launch forces the decision; not working yet, so no keep draw: r of b, next.
    random.script({0.1, 0.0});
    cat->setNextDecision(0);
    cat->decide(true);
    EXPECT_EQ(web->names(), (QStringList{"work"}));
    EXPECT_EQ(cat->activity(), Activity::working);
    // The decision was made directly and no time has passed since, so the tolerance covers
    // rounding alone.
    EXPECT_NEAR(nextIn(), 40, 1e-9);
}

struct WorkCase {
    const char* name;
    QList<double> draws; // r of a, r of b, the name, the next decision
    QStringList plays;
};

// Two draws guard a change of plan: the first must be below 0.25 to leave the running work, the
// second below 0.3 to think rather than start the work again. Thinking then takes a third draw for
// the name, and the last number is always the next decision.
TEST_F(CatIdleBrainOnTheCat, WorkingCatMostlyCarriesOnAndSometimesThinks) {
    const QList<WorkCase> cases = {
        {"r of a 0.25 keeps the plan", {0.25, 0.5}, {}},
        {"r of b below 0.3 thinks: study", {0.24, 0.29, 0.5, 0.5}, {"study"}},
        {"r of 1 picks the last name, never past it", {0.1, 0.0, 1.0, 0.5}, {"idle2"}},
        {"r of 0 picks the first", {0.1, 0.0, 0.0, 0.5}, {"think"}},
        {"r of b 0.3 restarts the work", {0.1, 0.3, 0.5}, {"work"}},
    };
    for (const WorkCase& c : cases) {
        cat.reset();
        // Lets the new cat settle outside a session. The session begins afterwards, and the work
        // pose is started by hand so that a step is running and the keep draw takes place.
        focusActive = false;
        makeSettledCat(150);
        focusActive = true;
        cat->run({Pose{"work", {}}}, Activity::working);
        web->clear();
        for (double r : c.draws)
            random.push(r);
        decideNow();
        EXPECT_EQ(web->names(), c.plays) << c.name;
        EXPECT_EQ(cat->activity(), Activity::working) << c.name;
        EXPECT_NEAR(nextIn(), 60, 0.11) << c.name;
        random.expectDrained();
    }
}

TEST_F(CatIdleBrainOnTheCat, ThinkingPoseGoesBackToWorkAfterSixSeconds) {
    makeSettledCat(150);
    focusActive = true;
    cat->run({Pose{"work", {}}}, Activity::working);
    // Leave the work, think, take the first name, and decide again after 80 s. The long wait keeps
    // a new decision from cutting into the six seconds measured here.
    random.script({0.0, 0.0, 0.0, 1.0});
    decideNow();
    ASSERT_EQ(lastPlayed(), "think");
    advance(5.9);
    EXPECT_EQ(lastPlayed(), "think");
    advance(0.2);
    EXPECT_EQ(lastPlayed(), "work");
    EXPECT_EQ(cat->activity(), Activity::working);
}

struct BlockedCase {
    const char* name;
    CatActivity activity;
};

TEST_F(CatIdleBrainOnTheCat, NoDecisionWhileHeldPettedOrChasingAndItStaysDue) {
    for (const BlockedCase& c :
         {BlockedCase{"held", CatActivity::held}, BlockedCase{"petting", CatActivity::petting},
          BlockedCase{"chasing", CatActivity::chasing}}) {
        cat.reset();
        makeSettledCat(150);
        cat->run({Pose{"annoyed", {}}}, c.activity);
        web->clear();
        decideNow();
        // Runs on for another second, so the refusal is shown to hold over repeated frames and not
        // just the first.
        advance(1);
        EXPECT_TRUE(web->names().isEmpty()) << c.name;
        // The due time must not be pushed back while the cat is busy; otherwise it would have to
        // wait again after being let go.
        EXPECT_LE(cat->nextDecision(), clock.mediaTime()) << c.name;
        EXPECT_EQ(random.draws(), 0) << c.name;
    }
}

// The walk covers 110 points at 100 a second and so ends after 1.1 s. The first check at 1.0 s
// finds it still going with a decision overdue; by 1.2 s it has arrived and the brain has drawn.
TEST_F(CatIdleBrainOnTheCat, NoDecisionDuringAWalkAndOneAtTheFirstFrameAfterIt) {
    makeSettledCat(150);
    cat->run({Walk{{1100, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    cat->setNextDecision(clock.mediaTime());
    advance(1.0);
    EXPECT_EQ(random.draws(), 0);
    EXPECT_EQ(lastPlayed(), "walk");
    EXPECT_GT(cat->anchor().x, 1100);
    // The 0.9 keeps the idle pose that the plan itself starts on arrival, so the brain adds no
    // play of its own.
    random.script({0.9, 0.0});
    advance(0.2);
    EXPECT_EQ(random.draws(), 2);
    EXPECT_EQ(lastPlayed(), "idle");
}

TEST_F(CatIdleBrainOnTheCat, UntouchedDeskForSixHoursKeepsTheCatOnScreenAndCalm) {
    // Real pseudo-random draws reach combinations that the scripts do not, while the fixed seed
    // repeats the same run on one standard library. It must be in place before the cat is made.
    StdRandomSource seeded(20240611);
    randomSource = &seeded;
    makeSettledCat(150);
    const double s = 150.0 / 320;
    int sleeps = 0;
    bool wasSleeping = false;
    for (int second = 0; second < 6 * 3600; ++second) {
        advance(1.0);
        const Point a = cat->anchor();
        ASSERT_GE(a.x, 120 * s - 1e-9) << second;
        ASSERT_LE(a.x, 1440 - 120 * s + 1e-9) << second;
        ASSERT_GE(a.y, 12 * s - 1e-9) << second;
        ASSERT_LE(a.y, 900 - 205 * s + 1e-9) << second;
        // Checked each second, so a plan change that left its old timer running would show up at
        // once.
        ASSERT_EQ(activeTimers(), 1) << second;
        const bool sleeping = cat->activity() == Activity::sleeping;
        // Counts the moments of falling asleep, not the seconds spent asleep.
        sleeps += sleeping && !wasSleeping ? 1 : 0;
        wasSleeping = sleeping;
    }
    // Asleep after three minutes, awake 8 to 20 minutes later, asleep again soon after.
    EXPECT_GE(sleeps, 6 * 3600 / 1260);
    // Two equal neighbours would mean that the page was told a playing state it already had.
    for (int i = 1; i < web->playingCalls.size(); ++i)
        EXPECT_NE(web->playingCalls[i], web->playingCalls[i - 1]);
    EXPECT_TRUE(watcher->closed.isEmpty());
    EXPECT_EQ(watcher->clears, 0);
    // The random source is a local of this test, while the cat belongs to the fixture and would
    // outlive it. Destroying the cat here keeps it from holding a dangling pointer.
    cat.reset();
}

} // namespace
