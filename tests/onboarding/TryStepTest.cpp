/*
 * Tests the step of the tour where a short video is opened for the guard to close. Settings and
 * guard status decide whether the try is offered or a banner shown; probe() and chooseTarget()
 * pick the browser, and TryRunner ties it together. A press stores the count of closed tabs in the
 * flow, asks about the browsers in the background and opens the address once the answer is
 * delivered. A later rise of the count brings the window back. The fake scheduler waits to be
 * told, so the tests release each stage by hand.
 */
#include "onboarding/TryStep.h"
#include "TourFixture.h"

#include <QSignalSpy>

namespace {
const QString kSafari = QStringLiteral("com.apple.Safari");
const QString kPreview = QStringLiteral("com.apple.SafariTechnologyPreview");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kBrave = QStringLiteral("com.brave.Browser");

// The id has to be one that Browser::find() knows, since the result is dereferenced unchecked.
Browser browser(const QString& id) {
    return *Browser::find(id);
}

QList<Browser> browsers(std::initializer_list<QString> ids) {
    QList<Browser> out;
    for (const QString& id : ids)
        out.push_back(browser(id));
    return out;
}

// Compares the whole pattern, so a rule that merely contains it beside others isn't found. Gives
// the first match, or -1.
qsizetype indexOfPattern(const QList<SiteRule>& rules, const QString& pattern) {
    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (rules[i].pattern == pattern)
            return i;
    }
    return -1;
}
} // namespace

TEST(TryAddresses, AreTheShortsPagesOnTheWebDomain) {
    EXPECT_EQ(TryStep::shortsUrl().toString(), "https://www.youtube.com/shorts");
    EXPECT_EQ(TryStep::testUrl().toString(), "https://www.youtube.com/shorts/abc");
    bool builtIn = false;
    // The step finds its rule by this pattern, so the defaults and shortsPattern() have to stay
    // the same text.
    for (const SiteRule& r : SiteRule::shortVideoDefaults())
        builtIn |= r.name == "YouTube Shorts" && r.pattern == TryStep::shortsPattern();
    EXPECT_TRUE(builtIn);
}

using TryDecisionTest = TourFixture;

TEST_F(TryDecisionTest, TheTryIsOfferedExactlyWhenTheGuardWouldCloseAShort) {
    const QList<SiteRule> defaults = settings().rules();
    const qsizetype shorts = indexOfPattern(defaults, TryStep::shortsPattern());
    ASSERT_GE(shorts, 0);
    // The let-through set of the last row holds rule ids, so the id is looked up by the rule's
    // name.
    QUuid youtubeHome;
    for (const SiteRule& r : defaults) {
        if (r.name == "YouTube home & Trending")
            youtubeHome = r.id;
    }
    ASSERT_FALSE(youtubeHome.isNull());

    struct Row {
        const char* what;
        GuardStatus status;
        bool shortsEnabled;
        RuleScope shortsScope;
        bool wholeSite;
        QSet<QUuid> letThrough;
        TryStep::Banner::Kind banner;
    };
    using K = TryStep::Banner::Kind;
    // Two things have to hold for a try: the guard is on, and some rule in force covers a short. A
    // focus rule is in force only in a session. With whole sites on, the YouTube home rule covers
    // shorts too, so the disabled shorts rule doesn't matter until the home rule is let through.
    const Row rows[] = {
        {.what = "guarding with the rule",
         .status = GuardStatus::guarding,
         .shortsEnabled = true,
         .shortsScope = RuleScope::Always,
         .banner = K::none},
        {.what = "guard off",
         .status = GuardStatus::off,
         .shortsEnabled = true,
         .shortsScope = RuleScope::Always,
         .banner = K::guardOff},
        {.what = "rule disabled",
         .status = GuardStatus::guarding,
         .shortsEnabled = false,
         .shortsScope = RuleScope::Always,
         .banner = K::shortsMissing},
        {.what = "focus rule, no session",
         .status = GuardStatus::guarding,
         .shortsEnabled = true,
         .shortsScope = RuleScope::Focus,
         .banner = K::shortsMissing},
        {.what = "focus rule in a session",
         .status = GuardStatus::focus,
         .shortsEnabled = true,
         .shortsScope = RuleScope::Focus,
         .banner = K::none},
        {.what = "whole site widens the YouTube home rule",
         .status = GuardStatus::focus,
         .shortsEnabled = false,
         .shortsScope = RuleScope::Always,
         .wholeSite = true,
         .banner = K::none},
        {.what = "that rule let through this session",
         .status = GuardStatus::focus,
         .shortsEnabled = false,
         .shortsScope = RuleScope::Always,
         .wholeSite = true,
         .letThrough = {youtubeHome},
         .banner = K::shortsMissing},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Starts from the untouched defaults, so one row's change to the shorts rule can't leak
        // into the next.
        QList<SiteRule> rules = defaults;
        rules[shorts].enabled = r.shortsEnabled;
        rules[shorts].scope = r.shortsScope;
        settings().setRules(rules);
        settings().setFocusWholeSites(r.wholeSite);
        const bool would = TryStep::shortsWouldClose(settings(), r.status, r.letThrough);
        const TryStep::Banner banner = TryStep::bannerFor(r.status, would, "Kazu");
        EXPECT_EQ(banner.kind, r.banner);
        EXPECT_EQ(TryStep::canTry(r.status, would), r.banner == K::none);
    }
    EXPECT_EQ(TryStep::bannerFor(GuardStatus::off, true, "Kazu").message,
              "The guard is off, so Kazu won't close anything.");
    EXPECT_EQ(TryStep::bannerFor(GuardStatus::guarding, false, "Kazu").message,
              "YouTube Shorts isn't on your Always list.");
    // Without hooks there is no status to ask for, and the step goes on as if guarding.
    EXPECT_EQ(TryStep::statusFrom(nullptr), GuardStatus::guarding);
}

TEST_F(TryDecisionTest, TurnOnStoresTheSwitchAndPollsTheGuard) {
    settings().setGuardOn(false);
    TryStep::turnOn(settings(), &hooks);
    EXPECT_TRUE(settings().guardOn());
    EXPECT_EQ(hooks.guardChanges, 1);
    TryStep::turnOn(settings(), nullptr); // hooks not set yet: no crash
}

TEST_F(TryDecisionTest, AddItRepairsTheShortsRuleInPlace) {
    QList<SiteRule> rules = settings().rules();
    const qsizetype at = indexOfPattern(rules, TryStep::shortsPattern());
    rules[at].enabled = false;
    rules[at].scope = RuleScope::Focus;
    rules[at].detail = QStringLiteral("mine");
    // At index 3 a repaired rule can be told from a new one, which would go in at index 0.
    rules.move(at, 3);
    settings().setRules(rules);
    const SiteRule before = settings().rules()[3];
    int stores = 0;
    // Connected after setRules(), so that the test's own store isn't counted.
    QObject::connect(&settings(), &DeskSettings::rulesChanged, [&] { ++stores; });

    TryStep::addShortsRule(settings(), &hooks);

    const QList<SiteRule> after = settings().rules();
    ASSERT_EQ(after.size(), rules.size());
    EXPECT_EQ(after[3].id, before.id);
    EXPECT_EQ(after[3].name, before.name);
    EXPECT_EQ(after[3].detail, before.detail);
    EXPECT_TRUE(after[3].enabled);
    EXPECT_EQ(after[3].scope, RuleScope::Always);
    // The repair stores the rules twice, with two values to change, yet tells the guard once.
    EXPECT_EQ(stores, 2);
    EXPECT_EQ(hooks.guardChanges, 1);
    EXPECT_TRUE(TryStep::shortsWouldClose(settings(), GuardStatus::guarding, {}));
}

TEST_F(TryDecisionTest, AddItPutsANewRuleOnTopWhenNoWholePatternMatches) {
    QList<SiteRule> rules = settings().rules();
    const qsizetype at = indexOfPattern(rules, TryStep::shortsPattern());
    // The shorts pattern is still in there, but beside a second one. Only a rule whose whole
    // pattern equals it may be repaired, so this one must be passed over.
    rules[at].pattern = TryStep::shortsPattern() + QStringLiteral(" tiktok.com");
    rules[at].enabled = false;
    settings().setRules(rules);

    TryStep::addShortsRule(settings(), &hooks);

    const QList<SiteRule> after = settings().rules();
    ASSERT_EQ(after.size(), rules.size() + 1);
    EXPECT_EQ(after[0].name, "YouTube Shorts");
    EXPECT_EQ(after[0].pattern, TryStep::shortsPattern());
    EXPECT_TRUE(after[0].enabled);
    EXPECT_EQ(after[0].scope, RuleScope::Always);
    EXPECT_EQ(after[0].detail, std::nullopt);
    EXPECT_FALSE(after[1].enabled); // the old one is left alone
    EXPECT_EQ(hooks.guardChanges, 1);
}

TEST(TryTarget, TheDefaultBrowserFirstWhenTheCatCanReadIt) {
    // Has no bundle id: a default that isn't one of the known browsers. The rows that fall back
    // from it to another browser are the ones that expect a note.
    const DefaultWebHandler firefox{QStringLiteral("Firefox ESR"), std::nullopt};
    const DefaultWebHandler chromium{QStringLiteral("Chromium"), kChromium};
    const DefaultWebHandler preview{QStringLiteral("Safari Technology Preview"), kPreview};
    struct Row {
        const char* what;
        std::optional<QString> permitted;
        std::optional<DefaultWebHandler> defaultHandler;
        QList<Browser> installed;
        std::optional<QString> target;
        QString name;
        std::optional<QString> note;
    };
    // The order of choice is: the browser that permits reading, then the default if it is a known
    // one and installed, then Safari, then the first candidate. So with Chrome readable the
    // default Chromium loses, with Firefox as default Safari comes before Chrome, and without
    // Safari Brave is taken. With no browser installed there is no target, even if the default is
    // a known one.
    const Row rows[] = {
        {.what = "a readable browser, not the default",
         .permitted = kChrome,
         .defaultHandler = chromium,
         .installed = browsers({kChrome, kChromium}),
         .target = kChrome,
         .name = "Google Chrome"},
        {.what = "nothing readable, default one of ours",
         .defaultHandler = chromium,
         .installed = browsers({kChrome, kChromium}),
         .target = kChromium,
         .name = "Chromium"},
        {.what = "nothing readable, default not ours",
         .defaultHandler = firefox,
         .installed = browsers({kSafari, kChrome}),
         .target = kSafari,
         .name = "Safari",
         .note = "Firefox ESR doesn't let other apps read its tabs, so this opened in Safari."},
        {.what = "no Safari: the first candidate",
         .defaultHandler = firefox,
         .installed = browsers({kBrave, kChromium}),
         .target = kBrave,
         .name = "Brave",
         .note = "Firefox ESR doesn't let other apps read its tabs, so this opened in Brave."},
        {.what = "the preview is no candidate",
         .defaultHandler = std::nullopt,
         .installed = browsers({kPreview, kChrome}),
         .target = kChrome,
         .name = "Google Chrome"},
        {.what = "the preview as the default",
         .defaultHandler = preview,
         .installed = browsers({kPreview, kChrome}),
         .target = kPreview,
         .name = "Safari Technology Preview"},
        {.what = "nothing at all",
         .defaultHandler = std::nullopt,
         .installed = {},
         .target = std::nullopt,
         .name = "your browser"},
        {.what = "default ours but not installed",
         .defaultHandler = chromium,
         .installed = {},
         .target = std::nullopt,
         .name = "your browser"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Built from the full list, not the candidates: the preview is left out there but may
        // still be opened when it is the default.
        QSet<QString> ids;
        for (const Browser& b : r.installed)
            ids.insert(b.bundleID);
        const auto permitted = r.permitted ? Browser::find(*r.permitted) : std::nullopt;
        const TryStep::Target t = TryStep::chooseTarget(permitted, r.defaultHandler,
                                                        TryStep::candidates(r.installed), ids);
        EXPECT_EQ(t.browser ? std::optional(t.browser->bundleID) : std::nullopt, r.target);
        EXPECT_EQ(t.browserName, r.name);
        EXPECT_EQ(t.note, r.note);
    }
}

TEST(TryProbe, AsksTheDefaultFirstThenTheTableNeverThePreviewAndStopsAtTheFirstYes) {
    FakeAutomationQuery automation;
    // AutomationError::none is the probe's yes; Safari, which has no code set here, doesn't count
    // as one.
    automation.setCode(kChrome, AutomationError::none);
    automation.setCode(kBrave, AutomationError::none);
    const QList<Browser> candidates =
        TryStep::candidates(browsers({kSafari, kPreview, kChrome, kChromium, kBrave}));
    const DefaultWebHandler brave{QStringLiteral("Brave"), kBrave};

    auto order = TryStep::probeOrder(candidates, brave);
    // Brave is last in the list but asked first as the default, and its yes ends the probe after
    // one call.
    EXPECT_EQ(TryStep::probe(order, automation)->bundleID, kBrave);
    ASSERT_EQ(automation.callCount(), 1);
    EXPECT_FALSE(automation.calls()[0].ask);

    automation.clearCalls();
    // Without a default the table's order stands: Safari is asked and isn't readable, Chrome is
    // and ends it, so Chromium and Brave are not reached.
    order = TryStep::probeOrder(candidates, std::nullopt);
    EXPECT_EQ(TryStep::probe(order, automation)->bundleID, kChrome);
    QStringList asked;
    for (const auto& c : automation.calls())
        asked << c.bundleID;
    EXPECT_EQ(asked, (QStringList{kSafari, kChrome}));
    EXPECT_EQ(automation.callCount(kPreview), 0);
}

// The try over the fakes: a press, the probe off the main thread, the open, the close and
// the window coming back.
struct TryRunnerTest : TourFixture {
    FakeDefaultBrowser defaultBrowser;

    // Call after show(), because flow() dereferences the controller's flow. The runner works on
    // that same flow, so the count it stores at the press can be read there.
    std::unique_ptr<TryRunner> makeRunner() {
        return std::make_unique<TryRunner>(
            TryRunner::Context{settings(), stats(), desk.platform.scheduler,
                               desk.platform.workspace, desk.platform.automation, &defaultBrowser,
                               &controller},
            flow());
    }
    // Stands for the guard closing a tab: it raises closedTotal(), which the runner reacts to.
    void closeATab() { stats().recordTabClosed(); }
};

TEST_F(TryRunnerTest, TheShortOpensInTheReadableDefaultWithTheAddressAsItIs) {
    desk.platform.workspace.setInstalled({kChrome, kChromium});
    desk.platform.automation.setCode(kChrome, AutomationError::none);
    desk.platform.automation.setCode(kChromium, AutomationError::none);
    // Both browsers can be read, so it is the default handler that decides for Chromium, by being
    // probed first.
    defaultBrowser.handler = DefaultWebHandler{QStringLiteral("Chromium"), kChromium};
    controller.show();
    auto runner = makeRunner();
    QSignalSpy opened(runner.get(), &TryRunner::opened);

    runner->openShorts();
    // Stored at the press, before the probe has run, so a close that comes while the browser is
    // still being chosen would count as well.
    EXPECT_EQ(flow().tryStart(), stats().closedTotal());
    EXPECT_TRUE(desk.platform.workspace.opened().isEmpty()); // the probe has not answered
    ASSERT_EQ(desk.platform.scheduler.backgroundCount(), 1);
    EXPECT_EQ(desk.platform.scheduler.backgroundPriority(0), WorkPriority::UserInitiated);
    // The probe runs here, and runPending() then delivers its answer, after which the address is
    // opened.
    desk.platform.scheduler.runAllBackground();
    desk.platform.scheduler.runPending();

    ASSERT_EQ(desk.platform.workspace.opened().size(), 1);
    EXPECT_EQ(desk.platform.workspace.opened()[0].url, TryStep::shortsUrl());
    EXPECT_EQ(desk.platform.workspace.opened()[0].bundleID, kChromium);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), "Chromium");
    EXPECT_EQ(runner->note(), std::nullopt);
}

TEST_F(TryRunnerTest, ABrowserThatWillNotStartFallsBackToTheDesktop) {
    desk.platform.workspace.setInstalled({kChromium});
    desk.platform.workspace.setOpenSucceeds(false);
    controller.show();
    auto runner = makeRunner();
    runner->openShorts();
    desk.platform.scheduler.runAllBackground();
    desk.platform.scheduler.runPending();
    // The first attempt names Chromium and fails. The second leaves the bundle id out so that the
    // desktop picks, and the runner's name turns to the neutral one, as it can't tell which
    // browser that is.
    ASSERT_EQ(desk.platform.workspace.opened().size(), 2);
    EXPECT_EQ(desk.platform.workspace.opened()[1].bundleID, std::nullopt);
    EXPECT_EQ(runner->browserName(), "your browser");
}

TEST_F(TryRunnerTest, TheShortStillOpensWhenThePageAndRunnerAreGone) {
    desk.platform.workspace.setInstalled({kChromium});
    controller.show();
    auto runner = makeRunner();
    runner->openShorts();
    // Gone between the press and the probe: the queued work has to carry what it needs to open the
    // address and mustn't reach back into the runner.
    runner.reset();
    desk.platform.scheduler.runAllBackground();
    desk.platform.scheduler.runPending();
    ASSERT_EQ(desk.platform.workspace.opened().size(), 1);
    EXPECT_EQ(desk.platform.workspace.opened()[0].bundleID, kChromium);
}

TEST_F(TryRunnerTest, ACloseAfterThePressBringsTheWindowBackLater) {
    desk.platform.workspace.setInstalled({kChromium});
    controller.show();
    auto runner = makeRunner();
    closeATab(); // before any press: nothing
    // Far longer than the delay of a bring-back, so one scheduled without a press would show here.
    // The one front is from show().
    desk.platform.scheduler.advance(5);
    EXPECT_EQ(windows[0]->fronts, 1);

    runner->openShorts();
    desk.platform.scheduler.runAllBackground();
    desk.platform.scheduler.runPending();
    // Taken after the press and before the close, so the last check counts the bring-back's
    // activation alone.
    const int activations = desk.platform.appWindows.activations();
    closeATab();
    EXPECT_EQ(tryPhaseFor(flow().tryStart(), stats().closedTotal()), TryPhase::done);
    // The delay lies between 1.1 and 1.3 seconds: nothing has happened yet here, and another 0.2
    // brings the window back.
    desk.platform.scheduler.advance(1.1);
    EXPECT_EQ(windows[0]->fronts, 1);
    desk.platform.scheduler.advance(0.2);
    EXPECT_EQ(windows[0]->fronts, 2);
    EXPECT_EQ(desk.platform.appWindows.activations(), activations + 1);
}

TEST_F(TryRunnerTest, AWindowClosedBeforeTheBringBackOnlyActivatesTheProgram) {
    controller.show();
    auto runner = makeRunner();
    runner->openShorts();
    desk.platform.scheduler.runAllBackground();
    desk.platform.scheduler.runPending();
    closeATab();
    // The bring-back is scheduled by now and must survive the loss of both the runner and the
    // window.
    runner.reset();
    controller.closeWindow();
    const int activations = desk.platform.appWindows.activations();
    desk.platform.scheduler.advance(2);
    EXPECT_EQ(desk.platform.appWindows.activations(), activations + 1);
    // Still the one from show(), as there is no window left to raise. The log can be read because
    // the test shares it with the closed window.
    EXPECT_EQ(windows[0]->fronts, 1);
}
