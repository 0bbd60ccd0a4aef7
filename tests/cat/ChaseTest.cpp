// The chase: stare, run, hop, swat, close at 0.75 s, move on at 1.33 s, go home; the
// celebration, practice runs and calling the cat.

#include "CatFixture.h"

#include <cmath>
#include <limits>

namespace {

const Browser kChromium{"org.chromium.Chromium", "Chromium", Browser::Flavor::chromium};
// Has the same flavor as kChromium, so the tests that swap browsers vary the identity and the
// process, not the flavor.
const Browser kFirefox{"org.mozilla.firefox", "Firefox", Browser::Flavor::chromium};
const Rect kScreen{0, 0, 1440, 900};

// Each call draws a new ruleID, so two drifts made for one address are separate reports; a test
// that wants the same report again copies the drift. Passing nullopt for window and tabPoint
// leaves the cat to find a spot by itself.
Drift makeDrift(const QString& url, const Browser& browser = kChromium, qint64 pid = 501,
                std::optional<Rect> window = Rect{100, 100, 1200, 780},
                std::optional<Point> tabPoint = Point{700, 860}) {
    Drift d;
    d.browser = browser;
    d.pid = pid;
    d.tab = TabInfo{QUrl(url), 1, 1};
    d.ruleName = "YouTube Shorts";
    d.ruleID = QUuid::createUuid();
    d.scope = RuleScope::Always;
    d.window = window;
    d.tabPoint = tabPoint;
    return d;
}

const QString kShorts = "https://www.youtube.com/shorts/abc";
const QString kOtherShorts = "https://www.youtube.com/shorts/xyz";

class ChaseTest : public CatFixture {
protected:
    // Builds the cat and then hooks the fake clock into the renderer and the watcher, so that
    // plays and closes carry times that can be compared. Tests that loop over cases reset the cat
    // and call this again for each case.
    void settle(double catSize = 320) {
        makeSettledCat(catSize);
        web->clock = [this] { return clock.mediaTime(); };
        watcher->duringClose = [this](const Drift&) { closedAt.push_back(clock.mediaTime()); };
    }
    // Runs frames until the pose `name` is played (or the time is up); gives the time.
    double runUntilPlayed(const QString& name, double limit = 10) {
        // Looks through the plays recorded so far, so a pose that was played before returns at
        // once with its first time. Steps of 4 ms are finer than the fast frame of 1/60 s, so they
        // add little to the measured times.
        const double start = clock.mediaTime();
        while (!web->names().contains(name) && clock.mediaTime() - start < limit)
            advance(0.004);
        return playedAt(name);
    }
    double playedAt(const QString& name) const {
        for (const auto& p : web->plays)
            if (p.name == name)
                return p.at;
        // NaN compares false with everything, so a pose that was not played fails both the lower
        // and the upper bound of a test. A caller that drops the result doesn't notice the
        // timeout.
        return std::numeric_limits<double>::quiet_NaN();
    }
    QStringList planNames() const {
        QStringList names;
        auto describe = [](const CatController::Step& step) -> QString {
            if (const auto* p = std::get_if<Pose>(&step))
                return p->name;
            if (const auto* w = std::get_if<Walk>(&step))
                return "walk:" + w->anim;
            if (std::holds_alternative<Call>(step))
                return "call";
            if (std::holds_alternative<CatController::HopToPerch>(step))
                return "hop";
            // What is left after the four kinds above counts as the swat, so a new kind of step
            // needs its own branch here or it will be reported under this name.
            return "swat";
        };
        if (cat->step())
            names << describe(*cat->step());
        for (const auto& step : cat->queue())
            names << describe(step);
        return names;
    }
    // Looks at the running step first and then at the queue, so it finds the run both before it
    // begins and while it lasts. Null when the plan holds no run, as for a cat that sits near its
    // perch.
    const Walk* runStep() const {
        if (cat->step())
            if (const auto* w = std::get_if<Walk>(&*cat->step()); w && w->anim == "run")
                return w;
        for (const auto& step : cat->queue())
            if (const auto* w = std::get_if<Walk>(&step); w && w->anim == "run")
                return w;
        return nullptr;
    }

    QList<double> closedAt;
};

// --- Geometry.

struct AimCase {
    const char* name;
    double catSize;
    Point tab;
    Point perch;
    // The offset from the perch to the tab with y counted downwards, divided by catSize / 320. For
    // size 150 the factor is 0.46875: (700 - 727.1875) / 0.46875 = -58 and (803.90625 - 860) /
    // 0.46875 = -119.67. At size 320 the factor is 1 and the plain difference remains.
    Point target;
};

TEST_F(ChaseTest, PerchAndSwatTargetSitBesideTheTab) {
    const QList<AimCase> cases = {
        {"middle of the screen", 320, {700, 860}, {758, 695}, {-58, -165}},
        {"smaller cat", 150, {700, 860}, {727.1875, 803.90625}, {-58, -119.666666666667}},
        {"near the right edge: left of the tab", 320, {1400, 860}, {1320, 695}, {80, -165}},
        {"target clamped sideways", 320, {1430, 500}, {1320, 490}, {110, -10}},
    };
    for (const AimCase& c : cases) {
        // The old cat goes before the next is made, so each case starts from a cat built with its
        // own size.
        cat.reset();
        makeCat(c.catSize);
        cat->aim(makeDrift(kShorts, kChromium, 501, kScreen, c.tab));
        EXPECT_NEAR(cat->perch().x, c.perch.x, 1e-9) << c.name;
        EXPECT_NEAR(cat->perch().y, c.perch.y, 1e-9) << c.name;
        EXPECT_NEAR(cat->swatTarget().x, c.target.x, 1e-9) << c.name;
        EXPECT_NEAR(cat->swatTarget().y, c.target.y, 1e-9) << c.name;
    }
}

TEST_F(ChaseTest, DriftWithoutWindowAimsAtTheTopMiddleOfTheScreenUnderTheMouse) {
    makeCat(320);
    stage->setMouse({100, 100});
    cat->aim(makeDrift(kShorts, kChromium, 501, std::nullopt, std::nullopt));
    // Visible frame (0, 0, 1440, 875): tab (720, 855).
    EXPECT_EQ(cat->perch(), (Point{778, 695}));
    // The tab is taken 20 points under the top of the visible frame. 720 - 778 gives -58 and 695 -
    // 855 gives -160. The perch height is the same 695 as for a tab at 860, so it doesn't simply
    // follow the tab.
    EXPECT_EQ(cat->swatTarget(), (Point{-58, -160}));
}

TEST_F(ChaseTest, HopFollowsAParabolaAboveTheStraightLine) {
    EXPECT_EQ(CatController::hopPosition({100, 50}, {300, 450}, 0.1, 1), (Point{100, 50}));
    // The middle of the straight line is (200, 250); the arc lifts the cat 150 points above it.
    // The values at 0.1 and 0.72 are the two ends, because the cat crouches first and has landed
    // before the hop's time is over.
    EXPECT_EQ(CatController::hopPosition({100, 50}, {300, 450}, 0.5, 1), (Point{200, 400}));
    EXPECT_EQ(CatController::hopPosition({100, 50}, {300, 450}, 0.72, 1), (Point{300, 450}));
}

// --- The whole chase.

TEST_F(ChaseTest, ChaseStaresRunsHopsSwatsClosesAtTheSwatAndGoesHome) {
    settle(320);
    const Drift drift = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
    // Gives the watcher a current page, so that the check after the walk home can show it was
    // forgotten.
    watcher->setCurrent(drift);
    const double start = clock.mediaTime();
    cat->chase(drift, false);

    EXPECT_EQ(cat->activity(), Activity::chasing);
    EXPECT_EQ(planNames(), (QStringList{"annoyed", "walk:run", "hop", "swat", "proud", "call"}));
    EXPECT_EQ(stage->level(), CatLevel::status);
    EXPECT_EQ(stage->collectionBehavior(), 337);
    // From (1210, 26) to the perch (758, 695): 807 points in 1.4 s beats 560 per second.
    const double dist = std::hypot(1210 - 758.0, 26 - 695.0);
    ASSERT_NE(runStep(), nullptr);
    EXPECT_DOUBLE_EQ(runStep()->speed, dist / 1.4);
    // The run stops 120 points to the right of the perch and 70 below it, at (878, 625), and the
    // hop covers the rest.
    EXPECT_EQ(runStep()->to, (Point{758 + 120, 695 - 70}));

    const double run = runUntilPlayed("run");
    EXPECT_GE(run - start, 1.0);
    // The stare runs on the slow timer, so it can end up to one 0.1 s frame late. The close and
    // the end of the swat get the same allowance; the hop, on the fast timer, gets 1/60 s.
    EXPECT_LE(run - start, 1.1 + 1e-9);
    const double hop = runUntilPlayed("hop");
    const double swat = runUntilPlayed("swat");
    EXPECT_GE(swat - hop, 0.9);
    EXPECT_LE(swat - hop, 0.9 + 1.0 / 60 + 1e-9);
    EXPECT_EQ(cat->anchor(), (Point{758, 695}));
    const auto& swatPlay = web->plays.last();
    EXPECT_EQ(swatPlay.facing, 1);
    EXPECT_EQ(swatPlay.swat, (CatSwatMove{1.0, 0.45, -1, {-58, -165}}));

    const double proud = runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], drift);
    EXPECT_GE(closedAt[0] - swat, 0.75);
    EXPECT_LE(closedAt[0] - swat, 0.85 + 1e-9);
    // The swat's time is the moment of the close, not the start of the swat pose. The rule for
    // repeat offences counts from it.
    EXPECT_DOUBLE_EQ(cat->lastSwatAt(), closedAt[0]);
    EXPECT_GE(proud - swat, 1.33);
    EXPECT_LE(proud - swat, 1.43 + 1e-9);

    // Proud for 1.8 s, then home: the watcher forgets the page, and the next decision is drawn.
    random.script({0.0});
    const double walk = runUntilPlayed("walk");
    EXPECT_GE(walk - proud, 1.8);
    EXPECT_EQ(watcher->clears, 1);
    EXPECT_FALSE(watcher->current());
    EXPECT_FALSE(cat->chaseDrift());
    EXPECT_TRUE(cat->returningHome());
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_DOUBLE_EQ(cat->nextDecision(), walk + 14);
    // The chase's window behavior lasts through the walk home and is put back when the cat
    // arrives, although the activity is idle from the start of that walk.
    EXPECT_EQ(stage->collectionBehavior(), 337);

    runUntilPlayed("idle");
    EXPECT_EQ(cat->anchor(), (Point{1210, 26}));
    EXPECT_FALSE(cat->returningHome());
    EXPECT_EQ(stage->collectionBehavior(), 81);
    EXPECT_EQ(watcher->closed.size(), 1);
}

TEST_F(ChaseTest, TimerRunsFastForRunAndHopAndSlowForStareAndSwat) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    // Still inside the 1 s stare, so the interval read next belongs to the annoyed pose.
    advance(0.5);
    EXPECT_DOUBLE_EQ(timerInterval(), 0.1); // annoyed
    runUntilPlayed("run");
    advance(0.05);
    EXPECT_DOUBLE_EQ(timerInterval(), 1.0 / 60);
    runUntilPlayed("hop");
    advance(0.05);
    EXPECT_DOUBLE_EQ(timerInterval(), 1.0 / 60);
    runUntilPlayed("swat");
    advance(0.2);
    EXPECT_DOUBLE_EQ(timerInterval(), 0.1);
    EXPECT_TRUE(stage->ignoresMouse());
}

struct WarningCase {
    const char* name;
    double stored;
    double stare;
};

TEST_F(ChaseTest, StareLastsTheWarningTimeButNeverLessThanHalfASecond) {
    const QList<WarningCase> cases = {
        {"default", 1.0, 1.0},
        {"short", 0.2, 0.5},
        {"long", 2.0, 2.0},
        {"not a number", std::nan(""), 0.5},
    };
    for (const WarningCase& c : cases) {
        cat.reset();
        settle(320);
        // Has to come before the chase, which builds the stare into its plan. Not a number has a
        // case of its own because it compares false with any limit and could slip past a plain
        // minimum.
        settings->setWarningSeconds(c.stored);
        const double start = clock.mediaTime();
        cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
        EXPECT_EQ(web->names().value(0), "annoyed") << c.name;
        const double run = runUntilPlayed("run");
        EXPECT_GE(run - start, c.stare) << c.name;
        EXPECT_LE(run - start, c.stare + 0.1 + 1e-9) << c.name;
    }
}

TEST_F(ChaseTest, RepeatOffenceSoonAfterASwatGetsNoWarningAndAQuickRun) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    // With a draw of 0.0 the next decision would come 14 s after the walk begins, about 16.4 s
    // after the swat and so before the 20 s mark the test jumps to. With 1.0 the cat is still idle
    // there, as the assertion below checks.
    random.script({1.0});
    runUntilPlayed("walk");
    const double swatAt = cat->lastSwatAt();
    advance(swatAt + 20 - clock.mediaTime());
    ASSERT_EQ(poseName(), "idle");

    cat->chase(makeDrift(kOtherShorts, kChromium, 501, kScreen), false);
    EXPECT_EQ(planNames(), (QStringList{"walk:run", "hop", "swat", "proud", "call"}));
    ASSERT_NE(runStep(), nullptr);
    // The first chase ran the 807 points from home at about 577 per second; a repeat has this
    // higher floor.
    EXPECT_GE(runStep()->speed, 900);

    // A practice run at the same moment still stares first.
    cat.reset();
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    random.script({1.0});
    runUntilPlayed("walk");
    advance(cat->lastSwatAt() + 20 - clock.mediaTime());
    // Made 20 s after a swat, the same distance at which the second chase above skipped the
    // warning, so the difference comes from the practice run alone.
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(planNames().value(0), "annoyed");
}

TEST_F(ChaseTest, CatNearItsPerchSkipsTheRun) {
    // Seeded before the cat is made. Home is then 40 points left of the perch at (758, 695), close
    // enough for the hop to cover without a run.
    prefs.seed("homeX", 718.0);
    prefs.seed("homeY", 695.0);
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860}), false);
    EXPECT_EQ(planNames(), (QStringList{"annoyed", "hop", "swat", "proud", "call"}));
}

TEST_F(ChaseTest, SleepingCatStretchesBeforeTheWarning) {
    settle(320);
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    EXPECT_EQ(planNames().mid(0, 2), (QStringList{"stretch", "annoyed"}));
    // The stretch gets a short fixed duration in front of the usual stare, which is kept and not
    // replaced.
    EXPECT_EQ(std::get<Pose>(*cat->step()).duration, 0.6);
}

TEST_F(ChaseTest, QuietCatSwatsFromWhereItSits) {
    settle(320);
    cat->setQuiet(true);
    const Point sits = cat->anchor();
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    EXPECT_EQ(planNames(), (QStringList{"annoyed", "swat", "proud", "call"}));
    EXPECT_EQ(cat->perch(), sits);
    runUntilPlayed("swat");
    // The tab is 510 points to the left of the cat and 834 above it, but the quiet cat doesn't
    // reach for it: the target stays close by, at (-58, -10).
    EXPECT_EQ(web->plays.last().swat, (CatSwatMove{1.0, 0.45, -1, {-58, -10}}));
    const double proud = runUntilPlayed("proud");
    random.script({0.0});
    const double walk = runUntilPlayed("walk");
    // A quiet cat is proud for 1.2 s, not for the 1.8 s of a full chase; the upper bound adds one
    // slow frame.
    EXPECT_GE(walk - proud, 1.2);
    EXPECT_LE(walk - proud, 1.3 + 1e-9);
    EXPECT_EQ(cat->anchor(), sits);
    EXPECT_EQ(watcher->closed.size(), 1);
}

// --- Reports during a chase.

TEST_F(ChaseTest, SamePageReportedAgainDuringTheWarningChangesNothing) {
    settle(320);
    const Drift drift = makeDrift(kShorts);
    cat->chase(drift, false);
    advance(0.3);
    const double started = cat->stepStart();
    // A copy with another window: address, browser and process stay equal, which makes it the same
    // page for the chase. An unchanged stepStart shows that the stare wasn't begun again.
    Drift again = drift;
    again.window = Rect{300, 100, 1000, 700};
    cat->chase(again, false);
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
    EXPECT_EQ(cat->stepStart(), started);
    EXPECT_EQ(*cat->chaseDrift(), drift);
}

TEST_F(ChaseTest, OtherPageInTheSameBrowserIsTakenOverWithoutRestartingAndIsTheOneClosed) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860}), false);
    runUntilPlayed("run");
    const Point target = runStep()->to;
    const Drift other = makeDrift(kOtherShorts, kChromium, 501, kScreen, Point{400, 860});
    cat->chase(other, false);
    EXPECT_EQ(*cat->chaseDrift(), other);
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "run"}));
    ASSERT_NE(runStep(), nullptr);
    EXPECT_EQ(runStep()->to, target); // the run goes on; only the perch moved
    // 400 + 58. The run still ends near the old perch, so the hop makes up the difference and
    // lands at the new one, as the anchor after the swat shows.
    EXPECT_EQ(cat->perch(), (Point{458, 695}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], other);
    EXPECT_EQ(cat->anchor(), (Point{458, 695}));
}

TEST_F(ChaseTest, PageInAnotherBrowserRestartsTheChaseFromWhereTheCatStands) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501), false);
    runUntilPlayed("run");
    // Lets the cat get part of the way, so that a jump back home or on to the perch would show in
    // the anchor.
    advance(0.3);
    const Point here = cat->anchor();
    const Drift other = makeDrift(kOtherShorts, kFirefox, 777);
    cat->chase(other, false);
    EXPECT_EQ(*cat->chaseDrift(), other);
    EXPECT_EQ(web->names().last(), "annoyed");
    EXPECT_EQ(cat->anchor(), here);
}

TEST_F(ChaseTest, SameAddressInAnotherBrowserIsANewChaseNotARepeat) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501), false);
    advance(0.3);
    const Drift other = makeDrift(kShorts, kFirefox, 777);
    cat->chase(other, false);
    EXPECT_EQ(*cat->chaseDrift(), other);
    // The second annoyed shows a full restart. The address alone doesn't make a repeat; the
    // browser has to match too.
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "annoyed"}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0].browser, kFirefox);
}

TEST_F(ChaseTest, HopReaimsAtTheLoopsLatestWindowOnlyForTheSameBrowser) {
    struct Case {
        const char* name;
        Browser browser;
        Point perch;
    };
    const Drift chased = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
    for (const Case& c : {Case{"same browser, window moved", kChromium, {458, 695}},
                          Case{"same address in another browser", kFirefox, {758, 695}}}) {
        cat.reset();
        settle(320);
        cat->chase(chased, false);
        // The loop's current drift now has the window elsewhere.
        Drift latest = makeDrift(kShorts, c.browser, 501, kScreen, Point{400, 860});
        // Set after the chase began and without telling the cat, so the new window can reach it
        // only when it asks the watcher at the hop. The pid is 501 in both cases, which leaves the
        // browser as the one difference that decides between perch 458 and 758.
        watcher->setCurrent(latest);
        runUntilPlayed("hop");
        EXPECT_EQ(cat->perch(), c.perch) << c.name;
        runUntilPlayed("proud");
        ASSERT_EQ(watcher->closed.size(), 1) << c.name;
        EXPECT_EQ(watcher->closed[0].browser, kChromium) << c.name;
    }
}

TEST_F(ChaseTest, DriftAfterTheSwatStartsANewChase) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    runUntilPlayed("proud");
    ASSERT_TRUE(cat->swatDone());
    const Drift next = makeDrift(kShorts); // the same page, reported anew
    // Before the swat this report would be a repeat and change nothing. Once swatDone is set the
    // old chase has had its close, so the same address has to start a new one and clear the flag.
    cat->chase(next, false);
    EXPECT_EQ(*cat->chaseDrift(), next);
    EXPECT_FALSE(cat->swatDone());
    EXPECT_FALSE(planNames().contains("annoyed")); // within 30 s of the swat
}

TEST_F(ChaseTest, ChaseStartingDuringADragEndsTheDrag) {
    settle(320);
    const Rect hit = cat->catHitRect();
    stage->press({hit.midX(), hit.midY()});
    stage->drag({hit.midX() + 30, hit.midY()});
    ASSERT_TRUE(cat->dragging());
    cat->chase(makeDrift(kShorts), false);
    EXPECT_FALSE(cat->dragging());
    EXPECT_FALSE(cat->pressing());
    // The drag's cursor is undone when the chase takes over. The release that follows finds no
    // drag and must not disturb the chase.
    EXPECT_EQ(stage->cursorPops, 1);
    stage->release(); // during the chase: nothing but pressing
    EXPECT_EQ(cat->activity(), Activity::chasing);
}

// --- The swat and the loop.

TEST_F(ChaseTest, FrameArrivingInsideTheCloseDoesNothing) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    // A runner that spun an event loop would let the timer fire inside the close.
    QStringList playedInside;
    // Replaces the recorder from settle, so closedAt stays empty in this test. The close comes at
    // 0.75 s or later into the swat, and one more second passes the 1.33 s mark: a frame that got
    // through here would start the proud pose inside the close.
    watcher->duringClose = [&](const Drift&) {
        clock.advance(1.0);
        cat->frameTick();
        cat->frameTick();
        playedInside = web->names();
    };
    random.script({0.0});
    runUntilPlayed("walk", 15);
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(playedInside.last(), "swat");
    // One proud and one walk show that the blocked frames were not made up for afterwards by
    // running a step twice.
    EXPECT_EQ(web->names().filter("proud").size(), 1);
    EXPECT_EQ(web->names().filter("walk").size(), 1);
    EXPECT_EQ(watcher->clears, 1);
}

TEST_F(ChaseTest, ClearReportedInsideTheCloseIsIgnored) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    // Closing a page makes it disappear, which can come back as a clear while the close is still
    // running. Taken at face value, it would make the cat celebrate a page it closed itself.
    watcher->duringClose = [this](const Drift&) { cat->driftCleared(false); };
    runUntilPlayed("proud");
    EXPECT_TRUE(web->names().filter("happy").isEmpty());
}

TEST_F(ChaseTest, WithoutAWatcherTheSwatClosesNothingAndTheChoreographyGoesOn) {
    settle(320);
    cat->setWatcher(std::unique_ptr<CatWatcher>{});
    cat->chase(makeDrift(kShorts), false);
    runUntilPlayed("proud");
    // The time starts at -1000, so a positive value shows that the moment of the close was reached
    // even with nobody to do the closing.
    EXPECT_GT(cat->lastSwatAt(), 0);
    random.script({0.0});
    runUntilPlayed("walk");
    EXPECT_EQ(cat->activity(), Activity::idle);
}

TEST_F(ChaseTest, LinkToAWatcherThatIsGoneReadsNothingAndClosesNothing) {
    // The link is tested without a cat. With no watcher behind it, reading gives nothing, clearing
    // has to be harmless and a close reports false.
    DriftWatcherLink link(nullptr);
    EXPECT_FALSE(link.current());
    link.clearCurrent();
    EXPECT_FALSE(link.closeIfStillDrifting(makeDrift(kShorts)));
}

// --- The page left in time.

struct ClearCase {
    const char* name;
    QString during; // the pose or step running when the clear comes
    bool practice;
    bool movedAway;
    bool celebrates;
    int selfClosed;
};

TEST_F(ChaseTest, ClearBeforeTheSwatCelebratesAndCountsWhenTheUserMovedAway) {
    const QList<ClearCase> cases = {
        {"moved away during the warning", "annoyed", false, true, true, 1},
        {"cleared by the loop during the run", "run", false, false, true, 0},
        {"during the swat", "swat", false, true, false, 0},
        {"during the proud pose", "proud", false, true, false, 0},
        {"practice run", "annoyed", true, true, true, 0},
    };
    for (const ClearCase& c : cases) {
        cat.reset();
        settle(320);
        if (c.practice)
            cat->practice(Rect{100, 100, 1200, 780});
        else
            cat->chase(makeDrift(kShorts), false);
        // The annoyed pose is played as soon as the chase starts, so those cases need no frames.
        if (c.during != "annoyed")
            runUntilPlayed(c.during);
        // The cases are compared by how much the count grows, so it doesn't matter what earlier
        // ones left in it.
        const int before = stats->selfClosedToday();
        if (c.celebrates)
            random.script({0.0});
        cat->driftCleared(c.movedAway);
        EXPECT_EQ(stats->selfClosedToday() - before, c.selfClosed) << c.name;
        // A clear that comes with the swat or after it leaves the chase running to its own end.
        EXPECT_EQ(cat->activity(), c.celebrates ? Activity::celebrating : Activity::chasing)
            << c.name;
        if (!c.celebrates)
            continue;
        EXPECT_EQ(poseName(), "happy") << c.name;
        EXPECT_EQ(std::get<Pose>(*cat->step()).duration, 1.4) << c.name;
        // The wait begins when the 1.4 s pose is over: 1.4 plus the 14 s that a draw of 0.0 gives.
        EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 1.4 + 14) << c.name;
        random.script({0.0});
        const double walk = runUntilPlayed("walk");
        EXPECT_GE(walk - playedAt("happy"), 1.4) << c.name;
        EXPECT_TRUE(watcher->closed.isEmpty()) << c.name;
        // The celebration leads home by the same rule as a finished chase: a page that was really
        // chased is forgotten once, a practice page was never the watcher's to forget.
        EXPECT_EQ(watcher->clears, c.practice ? 0 : 1) << c.name;
    }
}

TEST_F(ChaseTest, SelfClosedPageIsStored) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    random.script({0.0});
    cat->driftCleared(true);
    EXPECT_EQ(prefs.intValue("stats.selfClosedToday"), 1);
}

TEST_F(ChaseTest, ClearWhileNotChasingDoesNothing) {
    settle(320);
    cat->driftCleared(true);
    EXPECT_EQ(stats->selfClosedToday(), 0);
    EXPECT_TRUE(web->names().isEmpty());
}

// --- Practice runs.

TEST_F(ChaseTest, PracticeRunSwatsButClosesAndCountsNothing) {
    settle(320);
    cat->practice(Rect{100, 100, 1200, 780});
    // Copied now, because the cat drops its drift when it goes home.
    const Drift practice = *cat->chaseDrift();
    EXPECT_EQ(practice.browser, (Browser{"practice", "Practice", Browser::Flavor::chromium}));
    EXPECT_EQ(practice.tab.url.scheme(), "https");
    EXPECT_EQ(practice.tab.url.path(), "/shorts");
    EXPECT_EQ(practice.tab.tabIndex, 2);
    EXPECT_EQ(practice.tab.tabCount, 4);
    EXPECT_EQ(practice.ruleName, "Practice");
    EXPECT_FALSE(practice.ruleID);
    EXPECT_EQ(practice.tabPoint, ScreenGeometry::tabPoint(Browser::Flavor::chromium, practice.tab,
                                                          Rect{100, 100, 1200, 780}));
    EXPECT_TRUE(cat->practicing());
    runUntilPlayed("proud");
    EXPECT_TRUE(watcher->closed.isEmpty());
    // Still the starting value. A practice swat doesn't count as a swat, so it can't take the
    // warning away from the next page that is chased.
    EXPECT_EQ(cat->lastSwatAt(), -1000);
    random.script({0.0});
    runUntilPlayed("walk");
    EXPECT_EQ(watcher->clears, 0);
    EXPECT_FALSE(cat->practicing());
}

TEST_F(ChaseTest, PracticeRunFindsItsWindow) {
    struct Case {
        const char* name;
        std::optional<RunningApp> front;
        std::optional<Rect> given;
        Rect window;
    };
    const QList<Case> cases = {
        {"given", RunningApp{900, "org.example.Editor"}, Rect{10, 20, 800, 600},
         Rect{10, 20, 800, 600}},
        // Bounds (50, 100, 900, 600) from the top of the 900-point screen.
        {"front window of another app", RunningApp{900, "org.example.Editor"}, std::nullopt,
         Rect{50, 200, 900, 600}},
        {"our own window in front", RunningApp{4242, "brisko"}, std::nullopt,
         Rect{220, 137.5, 1000, 640}},
        {"nothing in front", std::nullopt, std::nullopt, Rect{220, 137.5, 1000, 640}},
    };
    // The window list counts y from the top and the drift's window from the bottom: 900 - 100 -
    // 600 = 200. The windows stay in place for all cases.
    windows.add(900, 50, 100, 900, 600);
    // Belongs to the test's own process, so it must not be picked. The fallback is 1000 by 640,
    // centred sideways in the visible frame, (1440 - 1000) / 2 = 220, and 20 points above its
    // vertical middle, 117.5 + 20 = 137.5.
    windows.add(4242, 0, 0, 500, 500);
    for (const Case& c : cases) {
        cat.reset();
        settle(320);
        workspace.setFrontmost(c.front);
        cat->practice(c.given);
        ASSERT_TRUE(cat->chaseDrift()) << c.name;
        EXPECT_EQ(cat->chaseDrift()->window, c.window) << c.name;
        // With nothing in front, the drift carries the app's own pid.
        EXPECT_EQ(cat->chaseDrift()->pid, c.front ? c.front->pid : 4242) << c.name;
    }
}

TEST_F(ChaseTest, PracticeWhileChasingARealPageDoesNothing) {
    settle(320);
    const Drift real = makeDrift(kShorts);
    cat->chase(real, false);
    cat->practice();
    EXPECT_EQ(*cat->chaseDrift(), real);
    EXPECT_FALSE(cat->practicing());
}

TEST_F(ChaseTest, PracticeDuringPracticeIsIgnoredBeforeTheSwatAndRestartsAfterIt) {
    settle(320);
    cat->practice(Rect{100, 100, 1200, 780});
    advance(0.3);
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
    runUntilPlayed("proud");
    // After the swat the flag no longer holds a second run back, so the plan begins again with the
    // stare and swatDone is cleared for it.
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(web->names().last(), "annoyed");
    EXPECT_FALSE(cat->swatDone());
}

TEST_F(ChaseTest, RealDriftDuringPracticeReplacesItAtOnce) {
    settle(320);
    cat->practice(Rect{100, 100, 1200, 780});
    advance(0.3);
    const Drift real = makeDrift(kShorts);
    // Unlike a second practice run, this doesn't wait for the swat: a practice page must not keep
    // the cat from one that has to be closed.
    cat->chase(real, false);
    EXPECT_EQ(*cat->chaseDrift(), real);
    EXPECT_FALSE(cat->practicing());
    runUntilPlayed("proud");
    EXPECT_EQ(watcher->closed.size(), 1);
}

// --- Hidden cats and calling the cat.

TEST_F(ChaseTest, HiddenCatComesOutForTheChaseUndrawnAndHidesAgainAtHome) {
    prefs.seed("catHidden", true);
    settle(320);
    ASSERT_FALSE(stage->shown());
    cat->chase(makeDrift(kShorts), false);
    EXPECT_TRUE(stage->shown());
    EXPECT_FALSE(cat->rendering()); // the hidden setting wins over the chase
    runUntilPlayed("proud");
    random.script({0.0});
    runUntilPlayed("idle");
    EXPECT_FALSE(stage->shown());
}

TEST_F(ChaseTest, HiddenCatHidesAtOnceWhenAnotherPlanInterruptsTheWalkHome) {
    prefs.seed("catHidden", true);
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    random.script({0.0});
    runUntilPlayed("walk");
    ASSERT_TRUE(stage->shown());
    random.script({0.0});
    // Starting another plan ends the walk home, the one thing that still kept the hidden cat's
    // window out, so it hides at once and not on arrival.
    cat->play(CatController::cheerPlan(), Activity::celebrating);
    EXPECT_FALSE(stage->shown());
    EXPECT_FALSE(cat->returningHome());
    EXPECT_EQ(poseName(), "cheer");
}

TEST_F(ChaseTest, CallHereBringsTheCatToTheMouseScreenAndMakesItHome) {
    prefs.seed("catHidden", true);
    screens.add({1440, 0, 1920, 1080}, {1440, 40, 1920, 1040});
    settle(320);
    stage->setMouse({2000, 500});
    // Kept to show that calling the cat counts neither as an interaction nor as a new decision.
    const double interaction = cat->lastInteraction();
    const double decision = cat->nextDecision();
    cat->callHere();
    // The middle of the second screen's visible frame and three tenths of its height up: (2400,
    // 352). The mouse at (2000, 500) is what selects that screen.
    const Point home{1440 + 960, 40 + 0.3 * 1040};
    EXPECT_EQ(settings->savedHome(), home);
    EXPECT_FALSE(settings->catHidden());
    // The window is shown from a scheduled job, so the test has to run it before looking at the
    // stage.
    scheduler.runPending();
    EXPECT_TRUE(stage->shown());
    const auto* walk = std::get_if<Walk>(&*cat->step());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->to, home);
    EXPECT_EQ(walk->speed, 260);
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_EQ(cat->lastInteraction(), interaction);
    EXPECT_EQ(cat->nextDecision(), decision);
    runUntilPlayed("happy");
    EXPECT_EQ(cat->anchor(), home);
}

TEST_F(ChaseTest, CallHereDuringAChaseDoesNothing) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    stage->setMouse({700, 500});
    cat->callHere();
    EXPECT_EQ(cat->activity(), Activity::chasing);
    // The call is refused before it saves anything, so no new home is left behind for the end of
    // the chase.
    EXPECT_FALSE(settings->savedHome());
}

TEST_F(ChaseTest, CheerIsPlayedAsACelebration) {
    settle(320);
    random.script({0.0});
    cat->play(CatController::cheerPlan(), Activity::celebrating);
    EXPECT_EQ(web->names(), (QStringList{"cheer"}));
    // The cheer lasts 3.0 s and the wait of 14 s is added to its end, so the 3.1 s below are
    // enough for idle but far from the next decision.
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 3.0 + 14);
    advance(3.1);
    EXPECT_EQ(poseName(), "idle");
}

} // namespace
