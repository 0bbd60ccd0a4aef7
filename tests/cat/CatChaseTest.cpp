// The chase: first the chase alone (the perch, the plan, the swat and the practice drift),
// then on a whole cat: stare, run, hop, swat, close at 0.75 s, move on at 1.33 s, go home;
// the celebration, practice runs and calling the cat.

#include "cat/CatChase.h"
#include "CatFixture.h"
#include "cat/CatGround.h"

#include <cmath>
#include <limits>

namespace {

const Browser kChromium{"org.chromium.Chromium", "Chromium", Browser::Flavor::chromium};
// Carries the same flavour as kChromium, so the two browsers differ in their identity alone. A
// test that swaps them shows that the chase tells browsers apart, not tab layouts.
const Browser kFirefox{"org.mozilla.firefox", "Firefox", Browser::Flavor::chromium};
// The whole screen serves as a window in many tests, which lets a tab point lie as far right as
// 1400 or 1430 and push the perch against the edge.
const Rect kScreen{0, 0, 1440, 900};

// The y axis points up. The default tab point is the middle of the default window, 100 + 1200 / 2
// = 700, and 20 below its top edge, 100 + 780 - 20 = 860. The ruleID is drawn anew on each call,
// so two calls with equal arguments are two separate reports; a test that needs the identical
// drift copies it.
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
// Differs from kShorts in the path alone: same site, another page.
const QString kOtherShorts = "https://www.youtube.com/shorts/xyz";

// The steps' names, a walk by its animation.
QStringList stepNames(const CatPlan& plan) {
    // Durations and speeds are dropped here, so plans can be compared by their order.
    // TimedPosesOfThePlan checks the durations through describe() on the plan.
    QStringList names;
    for (const CatStep& step : plan) {
        if (const auto* w = std::get_if<CatWalk>(&step))
            names << w->anim;
        else if (const auto* p = std::get_if<CatPose>(&step))
            names << p->name;
        else
            names << describe(step);
    }
    return names;
}

// The first walk of the plan, or null when the cat needs no run. The pointer reaches into the plan
// passed in, so that plan must be a named object that outlives it, not a temporary.
const CatWalk* runIn(const CatPlan& plan) {
    for (const CatStep& step : plan)
        if (const auto* w = std::get_if<CatWalk>(&step))
            return w;
    return nullptr;
}

// --- The chase alone

// The chase over one 1440 by 900 screen, with the loop, the page and the pointer faked.
class CatChaseTest : public ::testing::Test {
protected:
    CatChaseTest() {
        // The second rectangle is the visible frame: 25 points at the top are not part of it. The
        // two heights matter apart, since the perch is held below 900 while a drift without a
        // window is placed from 875.
        screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875});
        // Practice drifts fall back to this process id when no app is in front, and a front window
        // with this id is passed over.
        workspace.setOwnPid(4242);
        use(320);
    }

    // A cat of that size.
    void use(double catSize) {
        // The chase was built on *settings and *ground, so it has to go before either of them is
        // replaced below.
        chase.reset();
        // Seeded before DeskSettings is built on these preferences, so the new settings start from
        // this size.
        prefs.seed("catSize", catSize);
        settings = std::make_unique<DeskSettings>(prefs);
        // A stored size is held to the pickers' 110-280; a size beyond them is set.
        if (settings->catSize() != catSize)
            settings->setCatSize(catSize);
        // Built from the settings made just above. The stage, web and workspace fakes are not
        // renewed, so web still holds the plays of earlier rows and tests look at web.last().
        ground = std::make_unique<CatGround>(*settings, geometry);
        chase = std::make_unique<CatChase>(*settings, *ground, stage, workspace, web);
        // The chase takes ownership, and the raw pointer stays behind for the checks. A new
        // watcher per call also means that its closed list and clear count start empty.
        auto owned = std::make_unique<FakeCatWatcher>();
        watcher = owned.get();
        chase->setWatcher(std::move(owned));
    }
    // The plan's last step is this CatCall, so running its action shows up in wentHome without a
    // whole cat.
    CatPlan begin(const Drift& drift, bool practice, CatChase::Start start) {
        return chase->begin(drift, practice, start, CatCall{[this] { ++wentHome; }});
    }
    // A real swat that landed at `at`.
    void swatAt(double at) {
        // The next begin() replaces this chase but not the memory of its swat, which is what makes
        // the following drift a repeat offence.
        begin(makeDrift(kShorts, kChromium, 501, kScreen), false, {.from = {1210, 26}, .now = at});
        // The first number is the clock, the second the seconds since the swat began. 0.75 is the
        // moment of landing, so one frame is enough and startSwat() is not needed.
        chase->swatFrame(at, 0.75);
    }

    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    // Refers to screens and windows, hence declared after both.
    ScreenGeometry geometry{screens, windows};
    FakeCatStage stage;
    FakeWorkspace workspace;
    FakeCatRenderer web;
    std::unique_ptr<DeskSettings> settings;
    std::unique_ptr<CatGround> ground;
    // Owned by the chase. After setWatcher(nullptr) it must not be used until use() has made a new
    // one.
    FakeCatWatcher* watcher = nullptr;
    int wentHome = 0;
    // Declared last so that it is destroyed first, while the settings, ground and fakes it was
    // given still exist.
    std::unique_ptr<CatChase> chase;
};

// The target is the tab seen from the perch, with y pointing down and measured for a cat of 320.
// For the first row: 700 - 758 = -58 and 695 - 860 = -165. For the cat of 150 the distance is
// scaled up: (700 - 727.1875) * 320 / 150 = -58.
struct AimCase {
    const char* name;
    double catSize;
    Point tab;
    Point perch;
    Point target;
};

TEST_F(CatChaseTest, PerchAndSwatTargetSitBesideTheTab) {
    // The perch is 58 beside the tab and 10 below it, held 205 under the screen's top: min(860 -
    // 10, 900 - 205) = 695. At size 150 these shrink by 150 / 320, to 27.1875 and 96.09375. Near
    // the right edge the perch is 1320, 120 short of 1440. In the last row the tab is low enough
    // for 500 - 10 = 490 to stand.
    const QList<AimCase> cases = {
        {"middle of the screen", 320, {700, 860}, {758, 695}, {-58, -165}},
        {"smaller cat", 150, {700, 860}, {727.1875, 803.90625}, {-58, -119.666666666667}},
        {"near the right edge: left of the tab", 320, {1400, 860}, {1320, 695}, {80, -165}},
        {"target clamped sideways", 320, {1430, 500}, {1320, 490}, {110, -10}},
    };
    for (const AimCase& c : cases) {
        use(c.catSize);
        const CatChase::Aim aim = chase->aimAt(makeDrift(kShorts, kChromium, 501, kScreen, c.tab));
        // Compared with a tolerance because the scaled rows, such as -119.666..., have no exact
        // binary value.
        EXPECT_NEAR(aim.perch.x, c.perch.x, 1e-9) << c.name;
        EXPECT_NEAR(aim.perch.y, c.perch.y, 1e-9) << c.name;
        EXPECT_NEAR(aim.swatTarget.x, c.target.x, 1e-9) << c.name;
        EXPECT_NEAR(aim.swatTarget.y, c.target.y, 1e-9) << c.name;
    }
}

TEST_F(CatChaseTest, DriftWithoutWindowAimsAtTheTopMiddleOfTheScreenUnderTheMouse) {
    // The mouse picks the screen, and the tab is then taken at its middle, 20 below the visible
    // top: 875 - 20 = 855. The perch height is capped at 695 as usual, so the target is 695 - 855
    // = -160.
    stage.setMouse({100, 100});
    // Visible frame (0, 0, 1440, 875): tab (720, 855).
    EXPECT_EQ(chase->aimAt(makeDrift(kShorts, kChromium, 501, std::nullopt, std::nullopt)),
              (CatChase::Aim{{778, 695}, {-58, -160}}));
}

// The defaults describe an awake cat at home facing a real page with no swat before it. A row
// names just what differs from that.
struct PlanCase {
    const char* scenario;
    Point from{1210, 26};
    bool practice = false;
    bool quiet = false;
    bool sleeping = false;
    // Seconds since the last real swat, if there was one.
    std::optional<double> sinceSwat;
    QStringList steps;
    // The run's speed, when there is a run.
    std::optional<double> speed;
};

TEST_F(CatChaseTest, PlanFollowsWhereTheCatIsAndWhatCameBefore) {
    // From home (1210, 26) to the perch (758, 695) is 807 points.
    const double far = std::hypot(1210 - 758.0, 26 - 695.0);
    // The run takes 1.4 s for the whole way to the perch, here 807 / 1.4, about 577 points per
    // second. That is above the floor of 560; from 100 points away 100 / 1.4 would be 71, so the
    // floor applies. A repeat offence raises the speed to 900. From 40 points away there is no run
    // and the hop covers the distance.
    const QList<PlanCase> cases = {
        {.scenario = "from home: stare, run, hop, swat, proud, home",
         .steps = {"annoyed", "run", "hop", "swat", "proud", "call"},
         .speed = far / 1.4},
        {.scenario = "a repeat offence 20 s after a real swat: no stare, a quick run",
         .sinceSwat = 20,
         .steps = {"run", "hop", "swat", "proud", "call"},
         .speed = 900},
        {.scenario = "31 s after a swat is no repeat offence",
         .sinceSwat = 31,
         .steps = {"annoyed", "run", "hop", "swat", "proud", "call"},
         .speed = far / 1.4},
        {.scenario = "a practice run 20 s after a real swat still stares",
         .practice = true,
         .sinceSwat = 20,
         .steps = {"annoyed", "run", "hop", "swat", "proud", "call"},
         .speed = far / 1.4},
        {.scenario = "40 points from the perch: no run",
         .from = {718, 695},
         .steps = {"annoyed", "hop", "swat", "proud", "call"}},
        {.scenario = "100 points from the perch: a run at no less than 560",
         .from = {858, 695},
         .steps = {"annoyed", "run", "hop", "swat", "proud", "call"},
         .speed = 560},
        {.scenario = "asleep: a stretch first",
         .sleeping = true,
         .steps = {"stretch", "annoyed", "run", "hop", "swat", "proud", "call"},
         .speed = far / 1.4},
        {.scenario = "asleep and a repeat offence: neither stretch nor stare",
         .sleeping = true,
         .sinceSwat = 20,
         .steps = {"run", "hop", "swat", "proud", "call"},
         .speed = 900},
        {.scenario = "quiet: a swat from where it sits",
         .quiet = true,
         .steps = {"annoyed", "swat", "proud", "call"}},
        {.scenario = "quiet and a repeat offence",
         .quiet = true,
         .sinceSwat = 20,
         .steps = {"swat", "proud", "call"}},
        {.scenario = "a practice run moves even when quiet",
         .practice = true,
         .quiet = true,
         .steps = {"annoyed", "run", "hop", "swat", "proud", "call"},
         .speed = far / 1.4},
    };
    const double now = 5000;
    for (const PlanCase& c : cases) {
        // A new chase per row, so that a swat remembered from one row cannot turn the next into a
        // repeat offence.
        use(320);
        // Must come before begin(), which looks back at the last landing while it puts the plan
        // together.
        if (c.sinceSwat)
            swatAt(now - *c.sinceSwat);
        const Drift drift = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
        const CatPlan plan =
            begin(drift, c.practice,
                  {.wasSleeping = c.sleeping, .quiet = c.quiet, .from = c.from, .now = now});
        EXPECT_EQ(stepNames(plan), c.steps) << c.scenario;
        const CatWalk* run = runIn(plan);
        // Checked both ways: a run without an expected speed fails as well as an expected speed
        // without a run. Stopping here also keeps *c.speed below from being read when it is empty.
        ASSERT_EQ(run != nullptr, c.speed.has_value()) << c.scenario;
        if (run) {
            EXPECT_DOUBLE_EQ(run->speed, *c.speed) << c.scenario;
            // Short of the perch on the cat's side and below it.
            EXPECT_EQ(run->to, (Point{758 + 120, 695 - 70})) << c.scenario;
        }
        // Swatting from where it sits, or from the perch beside the tab.
        chase->startSwat();
        // Quiet holds the cat in place for real chases alone; a quiet practice run gets the same
        // perch and target as any other run.
        if (c.quiet && !c.practice) {
            EXPECT_EQ(chase->perchForHop(), c.from) << c.scenario;
            // A quiet cat does not aim at the distant tab. It swats at a fixed spot 58 to the left
            // and 10 up, the same offset a perch right beside a tab would give.
            EXPECT_EQ(web.last().swat, (CatSwatMove{1.0, 0.45, -1, {-58, -10}})) << c.scenario;
        } else {
            EXPECT_EQ(chase->perchForHop(), (Point{758, 695})) << c.scenario;
            EXPECT_EQ(web.last().swat, (CatSwatMove{1.0, 0.45, -1, {-58, -165}})) << c.scenario;
        }
        // Neither starting the swat nor asking for the perch may change which page is being
        // chased.
        EXPECT_EQ(chase->drift(), drift) << c.scenario;
        EXPECT_EQ(chase->practicing(), c.practice) << c.scenario;
    }
}

TEST_F(CatChaseTest, TimedPosesOfThePlan) {
    settings->setWarningSeconds(2.0);
    // The first two steps alone, since the run after them has a speed that depends on distance. No
    // swat lands anywhere in this test, so the stare is never left out.
    EXPECT_EQ(
        describe(
            begin(makeDrift(kShorts), false, {.wasSleeping = true, .from = {1210, 26}}).mid(0, 2)),
        (QStringList{"stretch 0.6", "annoyed 2"}));
    // Skips the stare, the run and the hop.
    EXPECT_EQ(describe(begin(makeDrift(kShorts), false, {.from = {1210, 26}}).mid(3)),
              (QStringList{"swat", "proud 1.8", "call"}));
    // Without run and hop the whole plan can be compared. The proud pose is shorter for a quiet
    // cat, 1.2 s in place of 1.8 s.
    EXPECT_EQ(describe(begin(makeDrift(kShorts), false, {.quiet = true, .from = {1210, 26}})),
              (QStringList{"annoyed 2", "swat", "proud 1.2", "call"}));
    // The last step goes home.
    CatPlan plan = begin(makeDrift(kShorts), false, {.from = {1210, 26}});
    // std::get throws if the last step is of another kind, so this line also checks that the plan
    // ends in a call.
    std::get<CatCall>(plan.last()).action();
    EXPECT_EQ(wentHome, 1);
}

TEST_F(CatChaseTest, RecentSwatIsTheTimeThePawLanded) {
    // 1000.75 and 1030.75 are exact in binary, so the second check below meets the limit at
    // exactly 30 s and not a rounding error beside it.
    const double landed = 1000.75;
    swatAt(landed);
    // The limit itself is excluded: 29.999 s after the landing is still a repeat offence, 30 s is
    // not. This first plan never swats, so the second one is measured from the same landing.
    EXPECT_EQ(
        stepNames(begin(makeDrift(kShorts), false, {.from = {1210, 26}, .now = landed + 29.999}))
            .value(0),
        "run");
    EXPECT_EQ(stepNames(begin(makeDrift(kShorts), false, {.from = {1210, 26}, .now = landed + 30}))
                  .value(0),
              "annoyed");
}

TEST_F(CatChaseTest, SwatPlaysTowardsTheTargetLandsAtThreeQuartersAndEndsAtOneThirtyThree) {
    // Kept in a variable because the watcher must be handed this very drift at the landing.
    const Drift drift = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
    begin(drift, false, {.from = {1210, 26}, .now = 2000});
    chase->startSwat();
    // Exactly one play: begin() hands back a plan and leaves the renderer alone, and startSwat()
    // is what plays.
    ASSERT_EQ(web.plays.size(), 1);
    EXPECT_EQ(web.last().name, "swat");
    EXPECT_EQ(web.last().facing, 1);
    EXPECT_TRUE(web.last().restart);
    EXPECT_EQ(web.last().swat, (CatSwatMove{1.0, 0.45, -1, {-58, -165}}));

    // swatFrame() returns whether the swat is over, not whether it landed. At 0.7 neither has
    // happened.
    EXPECT_FALSE(chase->swatFrame(2000.7, 0.7));
    EXPECT_TRUE(watcher->closed.isEmpty());
    // The landing is inclusive, so the frame at exactly 0.75 closes the page while the animation
    // still has to run to 1.33.
    EXPECT_FALSE(chase->swatFrame(2000.75, 0.75));
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], drift);
    // A later frame is past 0.75 too, so the chase has to remember that it landed; otherwise each
    // further frame would close the page again.
    EXPECT_FALSE(chase->swatFrame(2001.2, 1.2));
    EXPECT_TRUE(chase->swatFrame(2001.33, 1.33));
    EXPECT_EQ(watcher->closed.size(), 1);
    // Swatted: a report of the page now is a new drift, not the same one.
    EXPECT_FALSE(chase->carriesOn(drift, false, false));
}

TEST_F(CatChaseTest, SwatOnTheRightPlaysToTheRight) {
    begin(makeDrift(kShorts, kChromium, 501, kScreen, Point{1400, 860}), false,
          {.from = {1210, 26}});
    chase->startSwat();
    // The third value is the side of the tab: 1 for right, -1 for left. From the perch at 1320 the
    // tab at 1400 lies 80 to the right.
    EXPECT_EQ(web.last().swat, (CatSwatMove{1.0, 0.45, 1, {80, -165}}));
}

// Closing and counting are separate outcomes: without a watcher nothing can be closed, yet the
// swat still makes the next page a repeat offence.
struct SwatCloseCase {
    const char* scenario;
    bool practice;
    bool watcher;
    bool closes;
    bool countsAsRecent;
};

TEST_F(CatChaseTest, SwatClosesOnlyForARealChaseAndCountsWithoutAWatcherToo) {
    const QList<SwatCloseCase> cases = {
        {"a real chase", false, true, true, true},
        {"a practice run", true, true, false, false},
        {"no loop to ask", false, false, false, true},
    };
    for (const SwatCloseCase& c : cases) {
        use(320);
        // From here the fixture's watcher pointer may not be followed, which is why the check on
        // closed pages below is guarded.
        if (!c.watcher)
            chase->setWatcher(nullptr);
        begin(makeDrift(kShorts), c.practice, {.from = {1210, 26}, .now = 100});
        chase->startSwat();
        // No frame falls on 0.75 exactly here. The first frame beyond it has to do the landing, as
        // happens with a timer that ticks every 0.1 s.
        chase->swatFrame(100.8, 0.8);
        if (c.watcher) {
            EXPECT_EQ(watcher->closed.size(), c.closes ? 1 : 0) << c.scenario;
        }
        // 110 is 9.2 s after the landing at 100.8, well within the 30 s. The page is a different
        // one, so being recent belongs to the cat and not to the address.
        const QStringList next =
            stepNames(begin(makeDrift(kOtherShorts), false, {.from = {1210, 26}, .now = 110}));
        EXPECT_EQ(next.value(0), c.countsAsRecent ? "run" : "annoyed") << c.scenario;
    }
}

// carriesOn is the answer given to the caller: true when the running chase absorbs the report,
// false when the report needs a chase of its own and the running one must stay as it was.
struct ReportCase {
    const char* scenario;
    bool chasePractice;
    Drift report;
    bool reportPractice;
    bool hopping;
    bool carriesOn;
    // The drift the chase holds afterwards, and where it perches.
    Drift held;
    Point perch;
};

TEST_F(CatChaseTest, ReportsDuringAChaseBeforeItsSwat) {
    const Drift chased = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
    // Same browser, process and address with a new window and tab. The chase must keep the drift
    // it was begun with, so held is the first report and the perch does not move to 458.
    Drift sameMoved = chased;
    sameMoved.window = Rect{300, 100, 1000, 700};
    sameMoved.tabPoint = Point{400, 860};
    const Drift other = makeDrift(kOtherShorts, kChromium, 501, kScreen, Point{400, 860});
    // These three narrow down what makes a page the chase's own: another browser, process and
    // address; another browser and process at the same address; and another process alone.
    const Drift elsewhere = makeDrift(kOtherShorts, kFirefox, 777, kScreen, Point{400, 860});
    const Drift sameInFirefox = makeDrift(kShorts, kFirefox, 777, kScreen, Point{400, 860});
    const Drift otherPid = makeDrift(kOtherShorts, kChromium, 502, kScreen, Point{400, 860});
    // A takeover re-aims at the tab at 400, hence the perch 400 + 58 = 458. During a hop the drift
    // is exchanged but the perch stays at 758, because the cat is already on its way there.
    const QList<ReportCase> cases = {
        {"the same page again changes nothing",
         false,
         sameMoved,
         false,
         false,
         true,
         chased,
         {758, 695}},
        {"another page of the browser is taken over and aimed at",
         false,
         other,
         false,
         false,
         true,
         other,
         {458, 695}},
        {"taken over during the hop, aimed at later",
         false,
         other,
         false,
         true,
         true,
         other,
         {758, 695}},
        {"another browser needs a chase of its own",
         false,
         elsewhere,
         false,
         false,
         false,
         chased,
         {758, 695}},
        {"the same address in another browser too",
         false,
         sameInFirefox,
         false,
         false,
         false,
         chased,
         {758, 695}},
        {"another process of the same browser too",
         false,
         otherPid,
         false,
         false,
         false,
         chased,
         {758, 695}},
        {"a real page during a practice run", true, other, false, false, false, chased, {758, 695}},
        {"a practice page during a real chase",
         false,
         other,
         true,
         false,
         false,
         chased,
         {758, 695}},
        {"the same page, practice or not", true, chased, false, false, true, chased, {758, 695}},
    };
    for (const ReportCase& c : cases) {
        use(320);
        begin(chased, c.chasePractice, {.from = {1210, 26}});
        // Called before the two checks below, since the takeover happens inside this call.
        EXPECT_EQ(chase->carriesOn(c.report, c.reportPractice, c.hopping), c.carriesOn)
            << c.scenario;
        EXPECT_EQ(chase->drift(), c.held) << c.scenario;
        // No current drift was set on the watcher, so this gives the chase's own aim rather than
        // one refreshed from the loop.
        EXPECT_EQ(chase->perchForHop(), c.perch) << c.scenario;
    }
    // Nothing chased, nothing to carry on.
    use(320);
    EXPECT_FALSE(chase->carriesOn(chased, false, false));
}

struct HopAimCase {
    const char* scenario;
    bool practice;
    // What the watcher names as the loop's current drift when the hop begins.
    std::optional<Drift> current;
    Point perch;
};

TEST_F(CatChaseTest, HopAimsAtTheLoopsLatestWindowOfTheVeryPage) {
    const Drift chased = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
    // The Firefox row keeps pid 501 and the same address, so the browser alone rules it out.
    // Without that check the cat would hop to a window whose page it is not about to close.
    const QList<HopAimCase> cases = {
        {"the window moved",
         false,
         makeDrift(kShorts, kChromium, 501, kScreen, Point{400, 860}),
         {458, 695}},
        {"the same address in another browser",
         false,
         makeDrift(kShorts, kFirefox, 501, kScreen, Point{400, 860}),
         {758, 695}},
        {"another page",
         false,
         makeDrift(kOtherShorts, kChromium, 501, kScreen, Point{400, 860}),
         {758, 695}},
        {"nothing current", false, std::nullopt, {758, 695}},
        {"a practice run never asks",
         true,
         makeDrift(kShorts, kChromium, 501, kScreen, Point{400, 860}),
         {758, 695}},
    };
    for (const HopAimCase& c : cases) {
        use(320);
        begin(chased, c.practice, {.from = {1210, 26}});
        // Set after begin(), so a perch of 458 can come only from asking again at the hop and not
        // from the first aim at 700.
        watcher->setCurrent(c.current);
        // This call has an effect: it re-aims and keeps the result. The second call below finds
        // nothing current and must still give the same perch.
        EXPECT_EQ(chase->perchForHop(), c.perch) << c.scenario;
        // The perch stays where the hop was aimed.
        watcher->setCurrent(std::nullopt);
        EXPECT_EQ(chase->perchForHop(), c.perch) << c.scenario;
    }
}

// Both chases share one watcher, so its count runs on: 0 after the practice run, then 1 after the
// real one. Clearing after practice would make the loop forget a real page that the practice never
// touched.
TEST_F(CatChaseTest, FinishForgetsTheChaseAndTheLoopsPageOnlyAfterARealOne) {
    begin(makeDrift(kShorts), true, {.from = {1210, 26}});
    chase->finish();
    EXPECT_FALSE(chase->drift());
    EXPECT_FALSE(chase->practicing());
    EXPECT_EQ(watcher->clears, 0);
    begin(makeDrift(kShorts), false, {.from = {1210, 26}});
    chase->finish();
    EXPECT_FALSE(chase->drift());
    EXPECT_EQ(watcher->clears, 1);
    chase->setWatcher(nullptr);
    begin(makeDrift(kShorts), false, {.from = {1210, 26}});
    chase->finish(); // no loop: nothing to forget there
    EXPECT_FALSE(chase->drift());
}

TEST_F(CatChaseTest, PracticeDriftStandsForNoRealPage) {
    // The second argument is where the cat is. With a window given, the drift is built around that
    // window.
    const Drift practice = chase->practiceDrift(Rect{100, 100, 1200, 780}, {1210, 26});
    EXPECT_EQ(practice.browser, (Browser{"practice", "Practice", Browser::Flavor::chromium}));
    EXPECT_EQ(practice.tab.url, CatChase::practiceAddress());
    EXPECT_EQ(practice.tab.url.scheme(), "https");
    EXPECT_EQ(practice.tab.url.path(), "/shorts");
    EXPECT_EQ(practice.tab.tabIndex, 2);
    EXPECT_EQ(practice.tab.tabCount, 4);
    EXPECT_EQ(practice.ruleName, "Practice");
    // No rule stands behind a practice drift, so the id is empty, while the name is still filled
    // in.
    EXPECT_FALSE(practice.ruleID);
    EXPECT_EQ(practice.scope, RuleScope::Always);
    // The tab point comes from the same geometry that serves real browsers, so a practice run
    // perches where a real tab, the second of four, would be.
    EXPECT_EQ(practice.tabPoint, ScreenGeometry::tabPoint(Browser::Flavor::chromium, practice.tab,
                                                          Rect{100, 100, 1200, 780}));
}

TEST_F(CatChaseTest, PracticeDriftFindsItsWindow) {
    struct Case {
        const char* name;
        std::optional<RunningApp> front;
        std::optional<Rect> given;
        Rect window;
    };
    // The window list counts y from the top and the result from the bottom: 900 - 100 - 600 = 200.
    // The fallback is 1000 by 640, centred sideways, (1440 - 1000) / 2 = 220, with its middle at
    // 457.5, 20 above the middle of the 875 high visible frame.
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
    windows.add(900, 50, 100, 900, 600);
    // Listed so that the own-window row has something to find and must still pass it over for the
    // fallback.
    windows.add(4242, 0, 0, 500, 500);
    for (const Case& c : cases) {
        workspace.setFrontmost(c.front);
        const Drift drift = chase->practiceDrift(c.given, {1210, 26});
        EXPECT_EQ(drift.window, c.window) << c.name;
        // The process id follows the app in front even when the window was given; with nothing in
        // front it is our own.
        EXPECT_EQ(drift.pid, c.front ? c.front->pid : 4242) << c.name;
    }
}

// --- The chase on a whole cat

class CatChaseOnTheCat : public CatFixture {
protected:
    // To be called again after cat.reset(), since the hook below belongs to the watcher of the cat
    // just made. closedAt is not emptied here.
    void settle(double catSize = 320) {
        makeSettledCat(catSize);
        // Notes the clock at the moment of the close, so tests can measure from the landing. A
        // test that sets its own duringClose replaces this and gets no times in closedAt.
        watcher->duringClose = [this](const Drift&) { closedAt.push_back(clock.mediaTime()); };
    }
    QList<double> closedAt;
};

TEST_F(CatChaseOnTheCat, ChaseStaresRunsHopsSwatsClosesAtTheSwatAndGoesHome) {
    settle(320);
    const Drift drift = makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860});
    // The loop's current page is the chased one, so asking again at the hop gives the same perch.
    watcher->setCurrent(drift);
    const double start = clock.mediaTime();
    cat->chase(drift, false);

    EXPECT_EQ(cat->activity(), Activity::chasing);
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
    EXPECT_EQ(stage->level(), CatLevel::status);
    EXPECT_EQ(stage->collectionBehavior(), 337);

    const double run = runUntilPlayed("run");
    // The stare is 1.0 s and the timer ticks every 0.1 s meanwhile, so the run starts on the first
    // tick at or after 1.0. The 1e-9 in this test's upper bounds absorbs rounding in the summed
    // clock.
    EXPECT_GE(run - start, 1.0);
    EXPECT_LE(run - start, 1.1 + 1e-9);
    // From (1210, 26) to the approach (878, 625) in 1.4 s of the 807 to the perch.
    const double hop = runUntilPlayed("hop");
    EXPECT_EQ(cat->anchor(), (Point{758 + 120, 695 - 70}));
    // The speed is worked out from the distance to the perch, although the run stops short of it.
    // So it covers about 685 points at 577 per second and takes about 1.19 s, not 1.4.
    const double speed = std::hypot(1210 - 758.0, 26 - 695.0) / 1.4;
    EXPECT_GE(hop - run, std::hypot(1210 - 878.0, 26 - 625.0) / speed);
    // Running ticks at 60 per second, so the arrival can be late by one such frame, where the
    // stare allows 0.1 s.
    EXPECT_LE(hop - run, std::hypot(1210 - 878.0, 26 - 625.0) / speed + 1.0 / 60 + 1e-9);
    const double swat = runUntilPlayed("swat");
    EXPECT_GE(swat - hop, 0.9);
    EXPECT_LE(swat - hop, 0.9 + 1.0 / 60 + 1e-9);
    EXPECT_EQ(cat->anchor(), (Point{758, 695}));
    // A reference into the list of plays. It has to be read before the next runUntilPlayed(),
    // because a new play may move the list's storage.
    const auto& swatPlay = web->plays.last();
    EXPECT_EQ(swatPlay.facing, 1);
    EXPECT_EQ(swatPlay.swat, (CatSwatMove{1.0, 0.45, -1, {-58, -165}}));

    const double proud = runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], drift);
    // Both windows are one slow tick wide: the landing falls between 0.75 and 0.85, the end of the
    // swat between 1.33 and 1.43.
    EXPECT_GE(closedAt[0] - swat, 0.75);
    EXPECT_LE(closedAt[0] - swat, 0.85 + 1e-9);
    EXPECT_GE(proud - swat, 1.33);
    EXPECT_LE(proud - swat, 1.43 + 1e-9);

    // Proud for 1.8 s, then home: the watcher forgets the page, and the next decision is drawn.
    random.script({0.0});
    const double walk = runUntilPlayed("walk");
    EXPECT_GE(walk - proud, 1.8);
    // The loop forgets the page as the cat sets off, not when it arrives, so a new report during
    // the walk home is not taken for the old page.
    EXPECT_EQ(watcher->clears, 1);
    EXPECT_FALSE(watcher->current());
    EXPECT_EQ(cat->activity(), Activity::idle);
    // A random draw of 0.0 gives a wait of 14 s, counted from the start of the walk.
    EXPECT_DOUBLE_EQ(cat->nextDecision(), walk + 14);
    // Still over the windows on the way home.
    EXPECT_EQ(stage->collectionBehavior(), 337);

    // The stage's behaviour value goes back from 337 to 81 on arrival, not at the end of the
    // chase.
    runUntilPlayed("idle");
    EXPECT_EQ(cat->anchor(), (Point{1210, 26}));
    EXPECT_EQ(stage->collectionBehavior(), 81);
    EXPECT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(web->names(),
              (QStringList{"annoyed", "run", "hop", "swat", "proud", "walk", "idle"}));

    // The swat counts from when the paw landed: just under 30 s later, no stare. On the way
    // the brain keeps the cat idle once.
    random.script({0.9, 0.0});
    // Measured from the recorded landing and not from the chase's start, leaving 0.1 s before the
    // 30 s are up.
    advance(closedAt[0] + 29.9 - clock.mediaTime());
    web->clear();
    cat->chase(makeDrift(kOtherShorts, kChromium, 501, kScreen), false);
    EXPECT_EQ(web->names(), (QStringList{"run"}));
}

// Movement needs a frame every 1/60 s to look smooth, while standing poses get by with ten ticks
// per second. The slow tick is also why the tests for stares and swats allow 0.1 s of delay.
TEST_F(CatChaseOnTheCat, TimerRunsFastForRunAndHopAndSlowForStareAndSwat) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    advance(0.5);
    EXPECT_DOUBLE_EQ(timerInterval(), 0.1); // annoyed
    // The short advance after each wait gives the cat a further frame, so the interval read is
    // that of the step now running.
    runUntilPlayed("run");
    advance(0.05);
    EXPECT_DOUBLE_EQ(timerInterval(), 1.0 / 60);
    runUntilPlayed("hop");
    advance(0.05);
    EXPECT_DOUBLE_EQ(timerInterval(), 1.0 / 60);
    runUntilPlayed("swat");
    // Still well before the landing at 0.75, so this is the swat's own interval.
    advance(0.2);
    EXPECT_DOUBLE_EQ(timerInterval(), 0.1);
    EXPECT_TRUE(stage->ignoresMouse());
}

struct WarningCase {
    const char* name;
    double stored;
    double stare;
};

TEST_F(CatChaseOnTheCat, StareLastsTheWarningTimeButNeverLessThanHalfASecond) {
    // The stare is the larger of the setting and 0.5. A value that is not a number must end at 0.5
    // too, or a comparison with it would never let the stare finish.
    const QList<WarningCase> cases = {
        {"default", 1.0, 1.0},
        {"short", 0.2, 0.5},
        {"long", 2.0, 2.0},
        {"not a number", std::nan(""), 0.5},
    };
    for (const WarningCase& c : cases) {
        cat.reset();
        settle(320);
        // Set on the settled cat, before the chase, because the plan takes the length of its stare
        // when it is begun.
        settings->setWarningSeconds(c.stored);
        const double start = clock.mediaTime();
        cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
        EXPECT_EQ(web->names().value(0), "annoyed") << c.name;
        const double run = runUntilPlayed("run");
        EXPECT_GE(run - start, c.stare) << c.name;
        EXPECT_LE(run - start, c.stare + 0.1 + 1e-9) << c.name;
    }
}

TEST_F(CatChaseOnTheCat, RepeatOffenceSoonAfterASwatGetsNoWarningAndAQuickRun) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    // A draw of 0.0 would put the next decision 14 s into the walk home, about 16.4 s after the
    // landing and so inside the 20 s waited for below. The cat would then be drawn into something
    // else before the second page is reported.
    random.script({1.0});
    runUntilPlayed("walk");
    // value(0) gives 0 for an empty list instead of failing hard, so a missing close shows up in
    // the checks that follow.
    advance(closedAt.value(0) + 20 - clock.mediaTime());
    ASSERT_EQ(lastPlayed(), "idle");

    web->clear();
    cat->chase(makeDrift(kOtherShorts, kChromium, 501, kScreen), false);
    EXPECT_EQ(web->names(), (QStringList{"run"}));
    // 807 points at 900 per second at least.
    const double run = playedAt("run");
    const double hop = runUntilPlayed("hop");
    // About 685 points at 900 per second, so at most 0.76 s plus a frame. There is no lower bound
    // because 900 is a minimum speed.
    EXPECT_LE(hop - run, std::hypot(1210 - 878.0, 26 - 625.0) / 900 + 1.0 / 60 + 1e-9);
    runUntilPlayed("proud");
    EXPECT_EQ(web->names(), (QStringList{"run", "hop", "swat", "proud"}));

    // A practice run at the same moment still stares first.
    cat.reset();
    // settle() leaves the old times in place, and value(0) below would otherwise return the first
    // cat's landing.
    closedAt.clear();
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    random.script({1.0});
    runUntilPlayed("walk");
    advance(closedAt.value(0) + 20 - clock.mediaTime());
    web->clear();
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
}

TEST_F(CatChaseOnTheCat, CatNearItsPerchSkipsTheRun) {
    // The home has to be seeded before settle(), since the cat takes its place when it is made.
    // 718 is 40 points left of the perch at 758, near enough for the hop alone.
    prefs.seed("homeX", 718.0);
    prefs.seed("homeY", 695.0);
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860}), false);
    runUntilPlayed("proud");
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "hop", "swat", "proud"}));
}

TEST_F(CatChaseOnTheCat, SleepingCatStretchesBeforeTheWarning) {
    settle(320);
    // The activity is what matters: it is how chase() learns that the cat was asleep and puts the
    // stretch first.
    cat->run({Pose{"sleep", {}}}, Activity::sleeping);
    web->clear();
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    runUntilPlayed("annoyed");
    EXPECT_EQ(web->names(), (QStringList{"stretch", "annoyed"}));
    // The stretch lasts 0.6 s and ends on the next slow tick, so the stare may begin up to 0.1 s
    // later.
    EXPECT_GE(web->plays[1].at - web->plays[0].at, 0.6);
    EXPECT_LE(web->plays[1].at - web->plays[0].at, 0.7 + 1e-9);
}

TEST_F(CatChaseOnTheCat, QuietCatSwatsFromWhereItSits) {
    settle(320);
    cat->setQuiet(true);
    const Point sits = cat->anchor();
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen), false);
    runUntilPlayed("swat");
    EXPECT_EQ(web->plays.last().swat, (CatSwatMove{1.0, 0.45, -1, {-58, -10}}));
    const double proud = runUntilPlayed("proud");
    random.script({0.0});
    const double walk = runUntilPlayed("walk");
    // The walk home is played even though the cat never left its place; the anchor below stays
    // where it sat.
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "swat", "proud", "walk"}));
    EXPECT_GE(walk - proud, 1.2);
    EXPECT_LE(walk - proud, 1.3 + 1e-9);
    EXPECT_EQ(cat->anchor(), sits);
    EXPECT_EQ(watcher->closed.size(), 1);
}

// --- Reports during a chase.

TEST_F(CatChaseOnTheCat, SamePageReportedAgainDuringTheWarningChangesNothing) {
    settle(320);
    const Drift drift = makeDrift(kShorts);
    const double start = clock.mediaTime();
    cat->chase(drift, false);
    advance(0.3);
    // A copy, so it keeps the ruleID and differs in the window alone.
    Drift again = drift;
    again.window = Rect{300, 100, 1000, 700};
    cat->chase(again, false);
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
    // The stare goes on from where it was, and the page closed is the one first reported.
    const double run = runUntilPlayed("run");
    // Measured from the first report. Had the second one at 0.3 s started the stare again, the run
    // could not begin before 1.3 s.
    EXPECT_LE(run - start, 1.1 + 1e-9);
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], drift);
}

TEST_F(CatChaseOnTheCat, OtherPageInTheSameBrowserIsTakenOverWithoutRestartingAndIsTheOneClosed) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501, kScreen, Point{700, 860}), false);
    runUntilPlayed("run");
    // Same browser and process with another address, which makes it a takeover. Its tab at 400
    // puts the new perch at 458.
    const Drift other = makeDrift(kOtherShorts, kChromium, 501, kScreen, Point{400, 860});
    cat->chase(other, false);
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "run"}));
    // The run goes on to where it was going; only the perch moved.
    runUntilPlayed("hop");
    EXPECT_EQ(cat->anchor(), (Point{758 + 120, 695 - 70}));
    runUntilPlayed("swat");
    // The hop reads the perch when it begins, so it bridges the gap from the approach at 878 to
    // 458 although the run was planned for the old tab.
    EXPECT_EQ(cat->anchor(), (Point{458, 695}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], other);
    EXPECT_EQ(cat->anchor(), (Point{458, 695}));
}

TEST_F(CatChaseOnTheCat, PageInAnotherBrowserRestartsTheChaseFromWhereTheCatStands) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501), false);
    runUntilPlayed("run");
    advance(0.3);
    // Somewhere between home and the approach. The new chase must plan from this point; going back
    // home first would make the cat jump.
    const Point here = cat->anchor();
    const Drift other = makeDrift(kOtherShorts, kFirefox, 777);
    cat->chase(other, false);
    EXPECT_EQ(web->names().last(), "annoyed");
    EXPECT_EQ(cat->anchor(), here);
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], other);
}

TEST_F(CatChaseOnTheCat, SameAddressInAnotherBrowserIsANewChaseNotARepeat) {
    settle(320);
    cat->chase(makeDrift(kShorts, kChromium, 501), false);
    advance(0.3);
    const Drift other = makeDrift(kShorts, kFirefox, 777);
    cat->chase(other, false);
    // The second stare is a new play, not the first one going on. No paw has landed yet, so the
    // new chase gets its full warning.
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "annoyed"}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0].browser, kFirefox);
    EXPECT_EQ(watcher->closed[0], other);
}

TEST_F(CatChaseOnTheCat, HopReaimsAtTheLoopsLatestWindowOnlyForTheSameBrowser) {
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
        watcher->setCurrent(latest);
        runUntilPlayed("swat");
        EXPECT_EQ(cat->anchor(), c.perch) << c.name;
        runUntilPlayed("proud");
        ASSERT_EQ(watcher->closed.size(), 1) << c.name;
        // Re-aiming moves the perch and never the page: what is closed is the drift the chase was
        // begun with.
        EXPECT_EQ(watcher->closed[0].browser, kChromium) << c.name;
    }
}

TEST_F(CatChaseOnTheCat, DriftAfterTheSwatStartsANewChase) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    // Leaves just what the second chase plays, so the list below shows which steps it skipped.
    web->clear();
    const Drift next = makeDrift(kShorts); // the same page, reported anew
    cat->chase(next, false);
    // Within 30 s of the swat and on its perch already: straight to the hop.
    EXPECT_EQ(web->names(), (QStringList{"hop"}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 2);
    EXPECT_EQ(watcher->closed[1], next);
}

TEST_F(CatChaseOnTheCat, ChaseStartingDuringADragEndsTheDrag) {
    settle(320);
    const Point on = onTheCat();
    stage->setMouse(on);
    // Gives the timer a tick to notice the mouse over the cat. Until then the panel lets clicks
    // through and the press would not reach it.
    advance(0.15);
    ASSERT_FALSE(stage->ignoresMouse());
    stage->press(on);
    // Moving 30 points turns the press into a drag, which is when the cat counts as held.
    stage->drag({on.x + 30, on.y});
    ASSERT_EQ(cat->activity(), Activity::held);
    cat->chase(makeDrift(kShorts), false);
    // The drag's cursor is taken off once, by the chase. The release further down must not take
    // off a second one, or the cursor stack would lose an entry it still needs.
    EXPECT_EQ(stage->cursorPops, 1);
    // Neither pressed nor dragged any more: the panel lets the mouse through for the chase,
    // and no long press pets the cat.
    advance(0.5);
    EXPECT_TRUE(stage->ignoresMouse());
    EXPECT_EQ(web->names().filter("pet").size(), 0);
    stage->release(); // during the chase: nothing
    EXPECT_EQ(cat->activity(), Activity::chasing);
    EXPECT_EQ(stage->cursorPops, 1);
}

// --- The swat and the loop.

TEST_F(CatChaseOnTheCat, FrameArrivingInsideTheCloseDoesNothing) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    // A runner that spun an event loop would let the timer fire inside the close.
    QStringList playedInside;
    // Replaces settle()'s hook. One second from the landing passes the swat's end at 1.33, so a
    // nested frame that was let through would start the proud pose inside the close.
    watcher->duringClose = [&](const Drift&) {
        advance(1.0);
        playedInside = web->names();
    };
    random.script({0.0});
    runUntilPlayed("walk", 15);
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(playedInside.last(), "swat");
    // One of each: once the close returns, the outer frame goes on from where it was and no step
    // is run twice.
    EXPECT_EQ(web->names().filter("proud").size(), 1);
    EXPECT_EQ(web->names().filter("walk").size(), 1);
    EXPECT_EQ(watcher->clears, 1);
}

TEST_F(CatChaseOnTheCat, ClearReportedInsideTheCloseIsIgnored) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    // Closing the page makes it disappear, which the loop may report at once. That is the cat's
    // own doing and not the user leaving, so there is no celebration.
    watcher->duringClose = [this](const Drift&) { cat->driftCleared(false); };
    runUntilPlayed("proud");
    EXPECT_TRUE(web->names().filter("happy").isEmpty());
}

TEST_F(CatChaseOnTheCat, NewChaseReportedInsideTheCloseRunsFromItsStart) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    const Drift next = makeDrift(kOtherShorts, kFirefox, 777);
    watcher->duringClose = [&](const Drift& d) {
        // Without this test the second close would start yet another chase, and so on with every
        // swat.
        if (d.browser == kChromium)
            cat->chase(next, false);
    };
    runUntilPlayed("swat");
    // Clears the old chase's plays. The stare that follows shows that a swat still inside its
    // close does not yet make the new page a repeat offence.
    web->clear();
    runUntilPlayed("hop");
    // No proud pose and no walk home of the old chase: the new one stares, then hops from
    // the perch it is on.
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "hop"}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 2);
    EXPECT_EQ(watcher->closed[1], next);
}

TEST_F(CatChaseOnTheCat, WithoutAWatcherTheSwatClosesNothingAndTheChoreographyGoesOn) {
    settle(320);
    // The fixture's watcher pointer is not to be used for the rest of this test.
    cat->setWatcher(std::unique_ptr<CatWatcher>{});
    cat->chase(makeDrift(kShorts), false);
    runUntilPlayed("proud");
    random.script({0.0});
    runUntilPlayed("walk");
    EXPECT_EQ(cat->activity(), Activity::idle);
    runUntilPlayed("idle");
    // The swat still counts: a page right after gets no warning.
    web->clear();
    cat->chase(makeDrift(kOtherShorts), false);
    EXPECT_EQ(web->names(), (QStringList{"run"}));
}

// --- The page left in time.

struct ClearCase {
    const char* name;
    QString during; // the pose or step running when the clear comes
    bool practice;
    bool movedAway;
    bool celebrates;
    // By how much the day's count grows in this row.
    int selfClosed;
};

TEST_F(CatChaseOnTheCat, ClearBeforeTheSwatCelebratesAndCountsWhenTheUserMovedAway) {
    // Up to the swat, a page that goes away ends the chase in a celebration; from the swat on, the
    // clear is ignored and the plan runs to its end. The count grows just when the user moved away
    // from a real page: a page cleared by the loop or a practice run adds nothing.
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
        // The stare is played as soon as the chase starts, so there is nothing to wait for in
        // those rows.
        if (c.during != "annoyed")
            runUntilPlayed(c.during);
        // Compared by difference, so what earlier rows added to the day's count does not matter.
        const int before = stats->selfClosedToday();
        // Starting a celebration draws the next decision. The other rows draw nothing at this
        // point, and a number left over would go to a later draw.
        if (c.celebrates)
            random.script({0.0});
        cat->driftCleared(c.movedAway);
        EXPECT_EQ(stats->selfClosedToday() - before, c.selfClosed) << c.name;
        EXPECT_EQ(cat->activity(), c.celebrates ? Activity::celebrating : Activity::chasing)
            << c.name;
        if (!c.celebrates)
            continue;
        EXPECT_EQ(lastPlayed(), "happy") << c.name;
        // The wait counts from the end of the happy pose: 1.4 s for the pose, then 14 s for a draw
        // of 0.0.
        EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 1.4 + 14) << c.name;
        random.script({0.0});
        const double walk = runUntilPlayed("walk");
        EXPECT_GE(walk - playedAt("happy"), 1.4) << c.name;
        EXPECT_LE(walk - playedAt("happy"), 1.5 + 1e-9) << c.name;
        EXPECT_TRUE(watcher->closed.isEmpty()) << c.name;
        // A real chase makes the loop forget its page even when no swat was needed; practice
        // leaves the loop alone.
        EXPECT_EQ(watcher->clears, c.practice ? 0 : 1) << c.name;
    }
}

TEST_F(CatChaseOnTheCat, SelfClosedPageIsStored) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    random.script({0.0});
    cat->driftCleared(true);
    // Read from the preferences rather than from stats, so the count is known to have been written
    // and not just kept in memory.
    EXPECT_EQ(prefs.intValue("stats.selfClosedToday"), 1);
}

TEST_F(CatChaseOnTheCat, ClearWhileNotChasingDoesNothing) {
    settle(320);
    cat->driftCleared(true);
    EXPECT_EQ(stats->selfClosedToday(), 0);
    EXPECT_TRUE(web->names().isEmpty());
}

// --- Practice runs.

TEST_F(CatChaseOnTheCat, PracticeRunSwatsButClosesAndCountsNothing) {
    settle(320);
    const Rect window{100, 100, 1200, 780};
    cat->practice(window);
    EXPECT_EQ(cat->activity(), Activity::chasing);
    runUntilPlayed("swat");
    // Perched beside the practice tab of that window.
    const Point tab = ScreenGeometry::tabPoint(Browser::Flavor::chromium,
                                               TabInfo{CatChase::practiceAddress(), 2, 4}, window);
    // The same rule as in aimAt(): 58 to the right, 10 below the tab, but at least 205 under the
    // top of the 900 high screen.
    EXPECT_EQ(cat->anchor(), (Point{tab.x + 58, std::min(900.0 - 205, tab.y - 10)}));
    runUntilPlayed("proud");
    EXPECT_TRUE(watcher->closed.isEmpty());
    random.script({0.0});
    runUntilPlayed("walk");
    EXPECT_EQ(watcher->clears, 0);
    // No real swat happened: the next real page gets its warning.
    web->clear();
    cat->chase(makeDrift(kShorts), false);
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
}

TEST_F(CatChaseOnTheCat, PracticeWhileChasingARealPageDoesNothing) {
    settle(320);
    const Drift real = makeDrift(kShorts);
    cat->chase(real, false);
    // Even without a window it is turned away: a practice drift must never replace a real page
    // that is still to be closed.
    cat->practice();
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], real);
}

TEST_F(CatChaseOnTheCat, PracticeDuringPracticeIsIgnoredBeforeTheSwatAndRestartsAfterIt) {
    settle(320);
    cat->practice(Rect{100, 100, 1200, 780});
    advance(0.3);
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(web->names(), (QStringList{"annoyed"}));
    runUntilPlayed("proud");
    // The first run has swatted by now, so this request is a new run and not a repeat. It stares
    // because practice swats are not remembered.
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(web->names().last(), "annoyed");
    // A fresh practice run, not yet swatted: asking again changes nothing.
    const int plays = web->plays.size();
    cat->practice(Rect{100, 100, 1200, 780});
    EXPECT_EQ(web->plays.size(), plays);
}

TEST_F(CatChaseOnTheCat, RealDriftDuringPracticeReplacesItAtOnce) {
    settle(320);
    cat->practice(Rect{100, 100, 1200, 780});
    advance(0.3);
    const Drift real = makeDrift(kShorts);
    // Unlike another page of the same browser during a real chase, this is no takeover: the
    // practice run is dropped and the real page gets its own full warning.
    cat->chase(real, false);
    EXPECT_EQ(web->names(), (QStringList{"annoyed", "annoyed"}));
    runUntilPlayed("proud");
    ASSERT_EQ(watcher->closed.size(), 1);
    EXPECT_EQ(watcher->closed[0], real);
}

// --- Hidden cats and calling the cat.

TEST_F(CatChaseOnTheCat, HiddenCatComesOutForTheChaseUndrawnAndHidesAgainAtHome) {
    // Seeded before settle(), so the cat is hidden from the start and no change of setting is
    // involved.
    prefs.seed("catHidden", true);
    settle(320);
    ASSERT_FALSE(stage->shown());
    cat->chase(makeDrift(kShorts), false);
    EXPECT_TRUE(stage->shown());
    // The hidden setting wins over the chase.
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
    runUntilPlayed("proud");
    random.script({0.0});
    // The idle pose marks the arrival at home, which is where a hidden cat disappears again.
    runUntilPlayed("idle");
    EXPECT_FALSE(stage->shown());
    EXPECT_EQ(web->playingCalls, (QList<bool>{false}));
}

TEST_F(CatChaseOnTheCat, HiddenCatHidesAtOnceWhenAnotherPlanInterruptsTheWalkHome) {
    prefs.seed("catHidden", true);
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    random.script({0.0});
    runUntilPlayed("walk");
    ASSERT_TRUE(stage->shown());
    ASSERT_EQ(stage->collectionBehavior(), 337);
    // A second draw, for the decision that the celebration below sets. The first went to the walk
    // home.
    random.script({0.0});
    cat->play(CatController::cheerPlan(), Activity::celebrating);
    // The walk home was the only reason for the cat to be visible. Once another plan replaces it,
    // waiting for an arrival that never comes would leave the cat on screen.
    EXPECT_FALSE(stage->shown());
    // No longer on the way home.
    EXPECT_EQ(stage->collectionBehavior(), 81);
    EXPECT_EQ(lastPlayed(), "cheer");
}

TEST_F(CatChaseOnTheCat, CallHereBringsTheCatToTheMouseScreenAndMakesItHome) {
    prefs.seed("catHidden", true);
    // A second screen to the right whose visible frame starts at y = 40, so that a home worked out
    // from the full frame would give a different result.
    screens.add({1440, 0, 1920, 1080}, {1440, 40, 1920, 1040});
    settle(320);
    stage->setMouse({2000, 500});
    const double decision = cat->nextDecision();
    // Lets some time pass, so that a decision drawn anew by callHere() would differ from the one
    // noted above.
    advance(1);
    cat->callHere();
    // Middle of the visible frame sideways and 0.3 of its height up: (2400, 352).
    const Point home{1440 + 960, 40 + 0.3 * 1040};
    EXPECT_EQ(settings->savedHome(), home);
    EXPECT_FALSE(settings->catHidden());
    // The checks on the panel and the walk come after the pending work has run; the saved settings
    // above are already in place before it.
    scheduler.runPending();
    EXPECT_TRUE(stage->shown());
    EXPECT_EQ(web->names(), (QStringList{"walk"}));
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_EQ(cat->nextDecision(), decision);
    // 1190 points at 260 per second.
    const double from = playedAt("walk");
    // 1190 across and 326 up make about 1234 points, which take about 4.75 s at 260 per second.
    const double distance = std::hypot(home.x - 1210, home.y - 26);
    const double happy = runUntilPlayed("happy");
    EXPECT_GE(happy - from, distance / 260);
    EXPECT_LE(happy - from, distance / 260 + 1.0 / 60 + 1e-9);
    EXPECT_EQ(cat->anchor(), home);
    // Not an interaction: the cat still falls asleep three minutes after it was made.
    cat->setNextDecision(born + 180.5);
    // Moves the clock straight to 0.05 s before the decision set above, without playing the
    // minutes in between. The advance of 0.2 s then crosses it at 180.5, just beyond three
    // minutes.
    clock.advance(born + 180.45 - clock.mediaTime());
    random.script({0.5});
    advance(0.2);
    EXPECT_EQ(cat->activity(), Activity::sleeping);
}

TEST_F(CatChaseOnTheCat, CallHereDuringAChaseDoesNothing) {
    settle(320);
    cat->chase(makeDrift(kShorts), false);
    stage->setMouse({700, 500});
    cat->callHere();
    EXPECT_EQ(cat->activity(), Activity::chasing);
    // The call must leave no trace: a home saved now would send the cat to another place at the
    // end of the chase.
    EXPECT_FALSE(settings->savedHome());
}

TEST_F(CatChaseOnTheCat, CheerIsPlayedAsACelebration) {
    settle(320);
    random.script({0.0});
    cat->play(CatController::cheerPlan(), Activity::celebrating);
    EXPECT_EQ(web->names(), (QStringList{"cheer"}));
    EXPECT_EQ(cat->activity(), Activity::celebrating);
    // The cheer lasts 3.0 s, and the 14 s for a draw of 0.0 count from its end.
    EXPECT_DOUBLE_EQ(cat->nextDecision(), clock.mediaTime() + 3.0 + 14);
    advance(3.1);
    EXPECT_EQ(lastPlayed(), "idle");
}

} // namespace
