// The idle brain's choices, with the scripted random source pinning every draw.

#include "CatFixture.h"
#include "platform/linux/StdRandomSource.h"

namespace {

class CatBrainTest : public CatFixture {
protected:
    // Makes the next decision due at the next frame and runs that frame.
    void decideNow() {
        // The frame runs up to 0.1 s after the decision falls due, which is why tests that come
        // through here compare nextIn() with a tolerance of 0.11.
        cat->setNextDecision(clock.mediaTime());
        advance(0.1);
    }
    double nextIn() const { return cat->nextDecision() - clock.mediaTime(); }
};

// No plays means that the running pose is kept, and then held is empty as well.
struct IdleCase {
    const char* name;
    double r;
    bool quiet;
    QStringList plays;
    std::optional<double> held; // the first pose's duration
};

TEST_F(CatBrainTest, IdleChoiceFollowsTheDraw) {
    // The rows stand at the edges of the shares: 0.4 and 0.5999 give idle2, 0.6 gives idle3, and
    // 0.8 and above keep the pose. Below 0.4 the cat would wander, but a quiet cat plays idle2
    // instead.
    const QList<IdleCase> cases = {
        {"idle two", 0.4, false, {"idle2"}, 6.5},
        {"idle two, top of its share", 0.5999, false, {"idle2"}, 6.5},
        {"idle three", 0.6, false, {"idle3"}, 8.0},
        {"a camera on takes the wander share for idle two", 0.2, true, {"idle2"}, 6.5},
        {"keeps the idle pose that runs: no new play", 0.8, false, {}, std::nullopt},
        {"even at exactly 1", 1.0, false, {}, std::nullopt},
    };
    for (const IdleCase& c : cases) {
        cat.reset();
        makeSettledCat(150);
        cat->setQuiet(c.quiet);
        // The second draw places the next decision in 14 to 32 s: 14 + 0.5 * 18 = 23.
        random.script({c.r, 0.5});
        decideNow();
        EXPECT_EQ(web->names(), c.plays) << c.name;
        if (c.held) {
            EXPECT_EQ(std::get<Pose>(*cat->step()).duration, c.held) << c.name;
            // The timed pose is followed by a plain idle, so the cat does not stay in the
            // variation.
            EXPECT_EQ(std::get<Pose>(cat->queue().value(0)).name, "idle") << c.name;
        }
        EXPECT_EQ(cat->activity(), Activity::idle) << c.name;
        EXPECT_NEAR(nextIn(), 23, 0.11) << c.name;
        // No draw may be left over: an unused one would mean that the brain drew fewer numbers
        // than the script provides.
        random.expectDrained();
    }
}

// The same 0.8 that keeps an idle pose has nothing to keep here, since the cat is celebrating. It
// starts a fresh idle plan and the activity goes back to idle.
TEST_F(CatBrainTest, HighDrawWhileCelebratingRunsTheRestPlan) {
    makeSettledCat(150);
    cat->run({Pose{"happy", {}}}, Activity::celebrating);
    web->clear();
    random.script({0.8, 0.0});
    decideNow();
    EXPECT_EQ(web->names(), (QStringList{"idle"}));
    EXPECT_EQ(cat->activity(), Activity::idle);
}

TEST_F(CatBrainTest, WanderDrawsTargetThenSpeedThenTheNextDecision) {
    makeSettledCat(150);
    // r, then x offset U(-280, 280), y offset U(-40, 60), speed U(70, 110), next U(14, 32).
    random.script({0.39, 0.0, 1.0, 0.5, 1.0});
    decideNow();
    const auto* walk = std::get_if<Walk>(&*cat->step());
    ASSERT_NE(walk, nullptr);
    // The offsets are added to home at (1210, 26): a draw of 0.0 gives -280 and a draw of 1.0
    // gives +60, so the target is (930, 86). The speed is 70 + 0.5 * 40 = 90.
    EXPECT_EQ(walk->to, (Point{1210 - 280, 26 + 60}));
    EXPECT_DOUBLE_EQ(walk->speed, 90);
    EXPECT_EQ(walk->anim, "walk");
    EXPECT_EQ(web->names(), (QStringList{"walk"}));
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_NEAR(nextIn(), 32, 0.11);
}

TEST_F(CatBrainTest, WanderTargetStaysInsideTheScreenBandNearACorner) {
    prefs.seed("homeX", 0.0);
    prefs.seed("homeY", 0.0);
    makeSettledCat(150);
    // The margins are for a cat of 320 and shrink with its size. At 150 the scale is 0.46875, so x
    // must lie in 56.25 to 1383.75 and y from 5.625 to about 803.9.
    const double s = 150.0 / 320;
    for (const auto& [rx, ry] : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{0.0, 1.0}}) {
        // The target takes two draws, x and then y. From a home at (0, 0) the pair 0.0, 0.0 would
        // lead to (-280, -40), off the screen, unless it is clamped.
        random.script({rx, ry});
        const Point p = cat->wanderTarget();
        EXPECT_GE(p.x, 120 * s);
        EXPECT_LE(p.x, 1440 - 120 * s);
        EXPECT_GE(p.y, 12 * s);
        EXPECT_LE(p.y, 900 - 205 * s);
    }
}

TEST_F(CatBrainTest, UntouchedCatSleepsThenWakesThenSleepsAgain) {
    makeSettledCat(150);
    const double start = cat->lastInteraction();
    // Jump the first decision to 181 s without interaction.
    cat->setNextDecision(start + 181.05);
    // Brings the clock to 181 s after the last interaction; the 0.2 s of frames that follow cross
    // the decision at 181.05.
    clock.advance(181 - (clock.mediaTime() - start));
    // Sleep lasts 480 to 1200 s, so 0.5 gives 840; the 1.0 at the end of this test gives 1200.
    random.script({0.5});
    advance(0.2);
    EXPECT_EQ(cat->activity(), Activity::sleeping);
    EXPECT_EQ(web->names(), (QStringList{"sleep"}));
    EXPECT_NEAR(nextIn(), 840, 0.2);

    // A plan that ran out asks early: nothing, no draw.
    cat->decide(true);
    EXPECT_EQ(cat->activity(), Activity::sleeping);

    // One draw is enough for waking: the stretch is fixed, and 0.0 gives the shortest wait of 20 s
    // until the next decision.
    random.script({0.0});
    advance(840.1);
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_EQ(web->names(), (QStringList{"sleep", "stretch"}));
    EXPECT_EQ(std::get<Pose>(*cat->step()).duration, 2.4);
    EXPECT_NEAR(nextIn(), 20, 0.2);

    // The brain's own plans are no interaction, so the next decision sends it back to sleep.
    random.script({1.0});
    advance(20.1);
    EXPECT_EQ(cat->activity(), Activity::sleeping);
    EXPECT_NEAR(nextIn(), 1200, 0.2);
}

TEST_F(CatBrainTest, InteractionKeepsTheCatAwake) {
    makeSettledCat(150);
    clock.advance(170);
    random.script({0.0});
    // play() counts as an interaction, unlike run(). The cat is 185 s old at the next decision but
    // was touched only 15 s before it, so it does not fall asleep. The single draw scripted above
    // is for play()'s own next decision, which the next line replaces.
    cat->play({Pose{"happy", {}}}, Activity::celebrating);
    cat->setNextDecision(clock.mediaTime() + 15);
    random.script({0.8, 0.0});
    advance(15.1);
    EXPECT_EQ(cat->activity(), Activity::idle);
}

TEST_F(CatBrainTest, CameraChangeWakesASleepingCatAtTheNextFrame) {
    makeSettledCat(150);
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    cat->setNextDecision(clock.mediaTime() + 900);
    advance(1);
    random.script({0.0});
    // What the launch does when a camera goes on: the decision falls due at once.
    cat->setQuiet(true);
    // Zero lies in the past for the clock, so the 900 s of sleep still to come are dropped and the
    // next frame decides.
    cat->setNextDecision(0);
    advance(0.1);
    EXPECT_EQ(poseName(), "stretch");
}

TEST_F(CatBrainTest, SessionStartingWhileAsleepGoesStraightToWork) {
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
    // Work waits 40 to 80 s, and a draw of 0.0 gives 40. decide() was called directly and no time
    // has passed, hence the tight tolerance.
    EXPECT_NEAR(nextIn(), 40, 1e-9);
}

struct WorkCase {
    const char* name;
    QList<double> draws; // r of a, r of b, the name, the next decision
    QStringList plays;
};

TEST_F(CatBrainTest, WorkingCatMostlyCarriesOnAndSometimesThinks) {
    // Two gates and a pick. At 0.25 or more the first draw keeps the plan and only the next
    // decision is drawn. Below it, the second draw thinks under 0.3 and otherwise restarts the
    // work. A third draw picks the name: 0.0 is think, 0.5 is study, and 1.0 must stay on the
    // last, idle2.
    const QList<WorkCase> cases = {
        {"r of a 0.25 keeps the plan", {0.25, 0.5}, {}},
        {"r of b below 0.3 thinks: study", {0.24, 0.29, 0.5, 0.5}, {"study"}},
        {"r of 1 picks the last name, never past it", {0.1, 0.0, 1.0, 0.5}, {"idle2"}},
        {"r of 0 picks the first", {0.1, 0.0, 0.0, 0.5}, {"think"}},
        {"r of b 0.3 restarts the work", {0.1, 0.3, 0.5}, {"work"}},
    };
    for (const WorkCase& c : cases) {
        cat.reset();
        // Switched off while the new cat settles, so that it does so outside a session; the
        // working plan is then set by hand.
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
        // Skips the rows that keep or restart the work, since those have no six-second pose to
        // look at.
        if (c.plays.value(0) != "work" && !c.plays.isEmpty()) {
            // Six seconds of thinking, then back to work.
            EXPECT_EQ(std::get<Pose>(*cat->step()).duration, 6.0) << c.name;
            EXPECT_EQ(std::get<Pose>(cat->queue().value(0)).name, "work") << c.name;
        }
        random.expectDrained();
    }
}

TEST_F(CatBrainTest, ThinkingPoseGoesBackToWork) {
    makeSettledCat(150);
    focusActive = true;
    cat->run({Pose{"work", {}}}, Activity::working);
    // The last draw puts the next decision 80 s away, so nothing but the end of the pose can bring
    // the work back.
    random.script({0.0, 0.0, 0.0, 1.0});
    decideNow();
    ASSERT_EQ(poseName(), "think");
    advance(6.1);
    EXPECT_EQ(poseName(), "work");
    EXPECT_EQ(cat->activity(), Activity::working);
}

struct BlockedCase {
    const char* name;
    CatController::Activity activity;
};

TEST_F(CatBrainTest, NoDecisionWhileHeldPettedOrChasingAndItStaysDue) {
    for (const BlockedCase& c : {BlockedCase{"held", CatController::Activity::held},
                                 BlockedCase{"petting", CatController::Activity::petting},
                                 BlockedCase{"chasing", CatController::Activity::chasing}}) {
        cat.reset();
        makeSettledCat(150);
        cat->run({Pose{"annoyed", {}}}, c.activity);
        web->clear();
        // The decision falls due and stays in the past while the activity blocks it. No draw may
        // be used up, or the choice made later would get other numbers.
        decideNow();
        advance(1);
        EXPECT_TRUE(web->names().isEmpty()) << c.name;
        EXPECT_LE(cat->nextDecision(), clock.mediaTime()) << c.name;
        EXPECT_EQ(random.draws(), 0) << c.name;
    }
}

TEST_F(CatBrainTest, NoDecisionDuringAWalkAndOneAtTheFirstFrameAfterIt) {
    makeSettledCat(150);
    // 110 points at 100 per second take 1.1 s: after 1.0 s the cat is still walking, and the 0.2 s
    // after that include the first frame past the walk.
    cat->run({Walk{{1100, 26}, 100, "walk"}, Pose{"idle", {}}}, Activity::idle);
    cat->setNextDecision(clock.mediaTime());
    advance(1.0);
    EXPECT_EQ(random.draws(), 0);
    EXPECT_TRUE(std::holds_alternative<Walk>(*cat->step()));
    random.script({0.9, 0.0});
    advance(0.2);
    EXPECT_EQ(random.draws(), 2);
    EXPECT_EQ(poseName(), "idle");
}

TEST_F(CatBrainTest, UntouchedDeskForSixHoursKeepsTheCatOnScreenAndCalm) {
    // A fixed seed makes the six hours the same in every run. The source has to be set before the
    // cat is made.
    StdRandomSource seeded(20240611);
    randomSource = &seeded;
    makeSettledCat(150);
    const double s = 150.0 / 320;
    int sleeps = 0;
    bool wasSleeping = false;
    for (int second = 0; second < 6 * 3600; ++second) {
        advance(1.0);
        // The band is the one wander targets are kept in, checked here for the position in every
        // second, with a little room for rounding.
        const Point a = cat->anchor();
        ASSERT_GE(a.x, 120 * s - 1e-9) << second;
        ASSERT_LE(a.x, 1440 - 120 * s + 1e-9) << second;
        ASSERT_GE(a.y, 12 * s - 1e-9) << second;
        ASSERT_LE(a.y, 900 - 205 * s + 1e-9) << second;
        ASSERT_EQ(activeTimers(), 1) << second;
        const bool sleeping = cat->activity() == Activity::sleeping;
        // Counts the moments of falling asleep, not the seconds asleep.
        sleeps += sleeping && !wasSleeping ? 1 : 0;
        wasSleeping = sleeping;
    }
    // Asleep after three minutes, awake 8 to 20 minutes later, asleep again soon after.
    EXPECT_GE(sleeps, 6 * 3600 / 1260);
    // The page is told to play or pause only on a change, so no two calls in a row may be equal.
    for (int i = 1; i < web->playingCalls.size(); ++i)
        EXPECT_NE(web->playingCalls[i], web->playingCalls[i - 1]);
    EXPECT_TRUE(watcher->closed.isEmpty());
    EXPECT_EQ(watcher->clears, 0);
    // The random source is local to this test while the cat belongs to the fixture, so the cat has
    // to go before the source does.
    cat.reset();
}

} // namespace
