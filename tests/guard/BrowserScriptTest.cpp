// Talking to the browsers over typed tab requests: what a reply becomes, what is booked,
// and which tab a close names.

#include "guard/BrowserScript.h"
#include "guard/Browser.h"

#include "model/DeskSettings.h"

#include "BundleIDs.h"
#include "FakeAutomationQuery.h"
#include "FakeBrowserTabs.h"
#include "FakeClock.h"
#include "FakePreferences.h"
#include "FakeWorkspace.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

namespace {

using Kind = FakeBrowserTabs::Kind;

// The lookup is dereferenced without a check, so the id has to be one that the browser table
// holds.
Browser browser(const QString& id) {
    return *Browser::find(id);
}

// GoogleTest builds a new fixture object for each TEST_F, so errors, cool-downs and recorded
// requests start empty every time. The script is built from the four fakes, so it is declared
// after them: members are built in that order and torn down in reverse.
class BrowserScriptTest : public ::testing::Test {
protected:
    // The tab a read gives, or none; asserts that the reply came.
    std::optional<TabInfo> read(const QString& id) {
        // Two layers: the outer optional says whether the callback ran at all, the inner one is
        // the tab it brought. A reply without a tab therefore leaves the outer one set, and a lost
        // reply leaves it empty.
        std::optional<std::optional<TabInfo>> got;
        script.readActiveTab(browser(id), [&](const std::optional<TabInfo>& tab) { got = tab; });
        // The reply has to come before readActiveTab() returns, so the helper does not fit tests
        // that hold replies back. Below, a lost reply and one without a tab both become nullopt;
        // this expectation tells them apart.
        EXPECT_TRUE(got) << "no reply";
        return got.value_or(std::nullopt);
    }
    bool close(const QString& id, const TabInfo& tab) {
        std::optional<bool> got;
        script.closeActiveTab(browser(id), tab, [&](bool closed) { got = closed; });
        EXPECT_TRUE(got) << "no reply";
        return got.value_or(false);
    }

    FakeBrowserTabs tabs;
    FakeAutomationQuery automation;
    FakeWorkspace workspace;
    FakeClock clock;
    BrowserScript script{tabs, automation, workspace, clock};
};

// ---- The tab a read gives

TabInfo tab(const char* url, qint64 index, qint64 count, std::optional<qint64> id = {}) {
    // The text goes through QUrl's default tolerant parsing, so expected addresses are written
    // already escaped where it matters, such as %25zz for %zz. Without an id the TabInfo carries
    // none, which counts when whole tabs are compared.
    return {QUrl(QString::fromUtf8(url)), index, count, id};
}

TEST(BrowserTab, AddressAndPlaceAsTheGuardTakesThem) {
    // The largest index goes in with a count of 7 and has to come out as it went in: the index is
    // raised to 1 when it is lower, but not cut down to the count.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const struct {
        const char* url;
        qint64 index;
        qint64 count;
        std::optional<TabInfo> expected;
    } rows[] = {
        // No address, no tab.
        {.url = "", .index = 1, .count = 1, .expected = std::nullopt},
        {.url = "missing value", .index = 1, .count = 1, .expected = std::nullopt},
        {.url = " \t ", .index = 2, .count = 3, .expected = std::nullopt},
        // A browser escapes spaces and control characters: such text is not one address.
        {.url = "https://a.example/ b", .index = 1, .count = 1, .expected = std::nullopt},
        // A line break is not trimmed, so a CR spoils the address.
        {.url = "https://a.example/\r", .index = 2, .count = 3, .expected = std::nullopt},
        // The address padded with spaces and tabs.
        {.url = " \thttps://a.example/p?q=1\t ",
         .index = 2,
         .count = 3,
         .expected = tab("https://a.example/p?q=1", 2, 3)},
        {.url = "about:blank", .index = 1, .count = 1, .expected = tab("about:blank", 1, 1)},
        // A "%" that starts no escape is the character itself, as in a browser.
        {.url = "https://a.example/%zz",
         .index = 1,
         .count = 1,
         .expected = tab("https://a.example/%25zz", 1, 1)},
        // Index and count are never below 1.
        {.url = "https://a.example/",
         .index = 0,
         .count = 0,
         .expected = tab("https://a.example/", 1, 1)},
        {.url = "https://a.example/",
         .index = -3,
         .count = -7,
         .expected = tab("https://a.example/", 1, 1)},
        {.url = "https://a.example/",
         .index = kMax,
         .count = 7,
         .expected = tab("https://a.example/", kMax, 7)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto got =
            BrowserScript::tabInfo(ActiveTab{QString::fromUtf8(row.url), row.index, row.count, 41});
        // Stops here when just one side has a tab, because the lines below dereference both. An
        // ASSERT returns from the whole test, so later rows are not tried either.
        ASSERT_EQ(got.has_value(), row.expected.has_value());
        if (got) {
            EXPECT_EQ(got->url, row.expected->url);
            EXPECT_EQ(got->tabIndex, row.expected->tabIndex);
            EXPECT_EQ(got->tabCount, row.expected->tabCount);
            EXPECT_EQ(got->id, 41) << "the browser's id of the tab comes along";
        }
    }
}

// What Chromium reports for the active tab leaves some characters unescaped; such a page
// is read, and the rules decide on it as on any other.
TEST(BrowserTab, ReadsAddressesAsChromiumReportsThem) {
    // No rules are set, so the rows count on the rules DeskSettings has with a fresh store; their
    // names are the expected values.
    FakePreferences store;
    const DeskSettings settings(store);
    const struct {
        const char* address;
        std::optional<const char*> rule; // none: read, and no rule applies
    } read[] = {
        {.address = "https://www.youtube.com/shorts/abc?utm_content=a|b", .rule = "YouTube Shorts"},
        {.address = "https://www.youtube.com/shorts/abc?pp={a}&t=^1`", .rule = "YouTube Shorts"},
        {.address = "https://www.youtube.com/shorts/abc?q=a\\b", .rule = "YouTube Shorts"},
        {.address = "https://www.youtube.com/shorts/abc?off=50%", .rule = "YouTube Shorts"},
        {.address = "https://www.youtube.com/%73horts/50%off", .rule = "YouTube Shorts"},
        {.address = "https://www.instagram.com/reels/x/?a=%zz&b=%41#c|d",
         .rule = "Instagram Reels"},
        {.address = "https://www.youtube.com/watch?v=a&list=b|c", .rule = std::nullopt},
        {.address = "chrome://newtab/", .rule = std::nullopt},
        {.address = "file:///home/me/a|b.html", .rule = std::nullopt},
    };
    for (const auto& row : read) {
        SCOPED_TRACE(row.address);
        const auto got = BrowserScript::tabInfo(ActiveTab{QString::fromUtf8(row.address), 2, 5});
        ASSERT_TRUE(got);
        EXPECT_EQ(got->tabIndex, 2);
        EXPECT_EQ(got->tabCount, 5);
        const auto rule = settings.matchingRule(got->url, false);
        // Both sides are turned into optional strings, so that "no rule" equals an empty
        // expectation and a wrong rule shows up with its name.
        EXPECT_EQ(rule ? std::optional(rule->name) : std::nullopt,
                  row.rule ? std::optional(QString::fromUtf8(*row.rule)) : std::nullopt);
    }
    // Only text that is no address gives no tab: no scheme, or a web address without a host.
    const char* notRead[] = {
        "www.youtube.com/shorts/abc?q=a|b",
        "//www.youtube.com/shorts/abc",
        "https:///shorts/abc|x",
        "https://",
        "http:shorts|x",
        "https://www.you|tube.com/shorts/abc",
    };
    for (const char* text : notRead)
        EXPECT_EQ(BrowserScript::tabInfo(ActiveTab{QString::fromUtf8(text), 2, 5}), std::nullopt)
            << text;
}

TEST_F(BrowserScriptTest, ReadAsksTheBrowsersTabsAndTurnsTheReplyIntoATab) {
    // Three replies are queued and each read takes the next one: a tab, an answer without a tab,
    // and a failure.
    tabs.answerReads(kChrome, {FakeBrowserTabs::tab("https://feed.example/", 3, 8, 12),
                               TabReply::done(), TabReply::failed(AutomationError::noSuchObject)});
    EXPECT_EQ(read(kChrome), tab("https://feed.example/", 3, 8, 12));
    EXPECT_EQ(script.lastError(kChrome), AutomationError::none);
    // An empty answer is a success with nothing to show, so it books none, as the read before it
    // did. A caller that wants to know why there is no tab has to ask lastError().
    EXPECT_EQ(read(kChrome), std::nullopt); // no window
    EXPECT_EQ(script.lastError(kChrome), AutomationError::none);
    EXPECT_EQ(read(kChrome), std::nullopt); // failed
    EXPECT_EQ(script.lastError(kChrome), AutomationError::noSuchObject);
    ASSERT_EQ(tabs.count(Kind::Read, kChrome), 3);
    // The total equals the number of reads, so a read causes no request of another kind and none
    // to another browser.
    EXPECT_EQ(tabs.requests().size(), 3);
}

TEST_F(BrowserScriptTest, ReplyAfterTheScriptIsGoneReachesNobody) {
    tabs.hold(true);
    int replies = 0;
    {
        BrowserScript gone(tabs, automation, workspace, clock);
        gone.readActiveTab(browser(kChrome), [&](const std::optional<TabInfo>&) { ++replies; });
        gone.closeActiveTab(browser(kChrome), tab("https://a/", 1, 1), [&](bool) { ++replies; });
    }
    // Both requests outlived the script that made them. Their callbacks have to notice that
    // without touching it, and must not pass the reply on, not even as a failure.
    tabs.releaseAll();
    EXPECT_EQ(replies, 0);
}

// ---- Bookkeeping

TEST_F(BrowserScriptTest, TimeOutBooksAFifteenSecondCooldownForThatBrowserOnly) {
    // The time-out and the good reply go to two browsers, so a cool-down kept in one shared place
    // would show up as one for Chromium too.
    tabs.answerReads(kChrome, TabReply::failed(AutomationError::timedOut));
    tabs.answerReads(kChromium, FakeBrowserTabs::tab("https://a.example/"));
    // The fake clock stands still unless it is moved, so the moment of the reply is exactly this
    // one and the 15 s can be compared without a tolerance.
    const double now = clock.wallTime();

    EXPECT_EQ(read(kChrome), std::nullopt);
    EXPECT_EQ(script.lastError(kChrome), AutomationError::timedOut);
    EXPECT_EQ(script.cooldownUntil(kChrome), now + 15.0);

    EXPECT_TRUE(read(kChromium).has_value());
    EXPECT_EQ(script.lastError(kChromium), AutomationError::none);
    EXPECT_EQ(script.cooldownUntil(kChromium), std::nullopt);
    EXPECT_EQ(script.cooldownUntil().size(), 1);
}

TEST_F(BrowserScriptTest, SuccessAfterATimeOutBooksZeroAndKeepsTheCooldown) {
    tabs.answerReads(kChrome, TabReply::failed(AutomationError::timedOut));
    read(kChrome);
    const std::optional<double> until = script.cooldownUntil(kChrome);
    ASSERT_TRUE(until);

    clock.advance(20);
    tabs.answerReads(kChrome, FakeBrowserTabs::tab("https://a.example/"));
    EXPECT_TRUE(read(kChrome));
    EXPECT_EQ(script.lastError(kChrome), AutomationError::none);
    // The success leaves the old moment in place, by now 5 s in the past. Whoever uses it has to
    // compare it with the clock; that there is a value does not mean the cool-down still runs.
    EXPECT_EQ(script.cooldownUntil(kChrome), until);

    // A later time-out starts a fresh cool-down from its own moment, a close's too.
    tabs.answerCloses(kChrome, TabReply::failed(AutomationError::timedOut));
    // The close times out 20 s after the first time-out, so the moment moves from 15 s to 35 s
    // after it.
    EXPECT_FALSE(close(kChrome, tab("https://a.example/", 1, 1)));
    EXPECT_EQ(script.cooldownUntil(kChrome), clock.wallTime() + 15.0);
}

TEST_F(BrowserScriptTest, FailuresBookTheirNumber) {
    const AutomationError numbers[] = {AutomationError::notPermitted, AutomationError::notRunning,
                                       AutomationError::noNumber, AutomationError::timedOut,
                                       AutomationError::none};
    for (AutomationError number : numbers) {
        SCOPED_TRACE(::testing::PrintToString(number));
        // A new script per row. With a shared one the cool-down booked by the timedOut row would
        // still be there in the last row, which expects none, because a success does not remove
        // it.
        BrowserScript fresh(tabs, automation, workspace, clock);
        tabs.answerReads(kBrave, number == AutomationError::none
                                     ? FakeBrowserTabs::tab("https://a.example/")
                                     : TabReply::failed(number));
        std::optional<TabInfo> got;
        fresh.readActiveTab(browser(kBrave), [&](const std::optional<TabInfo>& t) { got = t; });
        EXPECT_EQ(got.has_value(), number == AutomationError::none);
        EXPECT_EQ(fresh.lastError(kBrave), number);
        EXPECT_EQ(fresh.cooldownUntil(kBrave).has_value(), number == AutomationError::timedOut);
    }
}

// ---- Closing and opening

TEST_F(BrowserScriptTest, CloseNamesTheTabThatWasReadAndBooksItsOutcome) {
    tabs.answerCloses(kChrome, TabReply::done());
    // The address, index and count stay the same for both closes and only the id differs, 77 and
    // then 78, so the recorded tabID proves that the id is what the request carries.
    EXPECT_TRUE(close(kChrome, tab("https://a.example/", 2, 3, 77)));
    ASSERT_EQ(tabs.count(Kind::Close, kChrome), 1);
    EXPECT_EQ(tabs.requests().last().tabID, 77);
    EXPECT_EQ(script.lastError(kChrome), AutomationError::none);

    // That tab is no longer the active one, or there is none.
    tabs.answerCloses(kChrome, TabReply::failed(AutomationError::noSuchObject));
    EXPECT_FALSE(close(kChrome, tab("https://a.example/", 2, 3, 78)));
    EXPECT_EQ(tabs.requests().last().tabID, 78);
    EXPECT_EQ(script.lastError(kChrome), AutomationError::noSuchObject);
}

TEST_F(BrowserScriptTest, OpenGoesThroughTheBrowserAndStartsItOnlyWhenItCannotBeReached) {
    const QUrl page(QStringLiteral("https://www.youtube.com/feed/trending"));
    workspace.install(kChromium);
    const struct {
        const char* scenario;
        TabReply reply;
        bool started;
    } rows[] = {
        {.scenario = "opened in the running browser", .reply = TabReply::done(), .started = false},
        {.scenario = "running without our extension",
         .reply = TabReply::failed(AutomationError::notPermitted),
         .started = true},
        {.scenario = "not running",
         .reply = TabReply::failed(AutomationError::notRunning),
         .started = true},
        // Started again a moment ago, its extension not back yet: the browser takes the page.
        {.scenario = "its host on its way back",
         .reply = TabReply::failed(AutomationError::wouldAsk),
         .started = true},
        // It may have opened the page after all.
        {.scenario = "no answer in time",
         .reply = TabReply::failed(AutomationError::timedOut),
         .started = false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        workspace.clearOpened();
        tabs.clearRequests();
        tabs.answer(Kind::Open, kChromium, row.reply);
        script.openInBrowser(kChromium, page);
        // The request to the running browser is made in every row, also in those that end with a
        // start: its reply is what decides.
        ASSERT_EQ(tabs.count(Kind::Open, kChromium), 1);
        EXPECT_EQ(tabs.requests().last().url, page);
        // After notPermitted, notRunning and wouldAsk the page is handed to the workspace, which
        // starts the browser with it. After a time-out that would risk opening it twice.
        ASSERT_EQ(workspace.opened().size(), row.started ? 1 : 0);
        if (row.started) {
            EXPECT_EQ(workspace.opened().first().url, page);
            EXPECT_EQ(workspace.opened().first().bundleID, kChromium);
        }
    }
    // Only web addresses go to a browser.
    tabs.clearRequests();
    workspace.clearOpened();
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "about:blank", ""})
        script.openInBrowser(kChromium, QUrl(QString::fromLatin1(other)));
    EXPECT_TRUE(tabs.requests().isEmpty());
    EXPECT_TRUE(workspace.opened().isEmpty());
}

// ---- Permission

TEST_F(BrowserScriptTest, PermissionCodesMapToStates) {
    // Codes without a meaning of their own end as unknown instead of denied, which matters because
    // the drift watcher still reads tabs in the unknown state.
    const struct {
        AutomationError code;
        AutomationState state;
    } rows[] = {
        {.code = AutomationError::none, .state = AutomationState::granted},
        {.code = AutomationError::notPermitted, .state = AutomationState::denied},
        {.code = AutomationError::wouldAsk, .state = AutomationState::notAsked},
        {.code = AutomationError::notRunning, .state = AutomationState::notRunning},
        {.code = AutomationError::timedOut, .state = AutomationState::unknown},
        {.code = AutomationError::noNumber, .state = AutomationState::unknown},
        // Numbers the platform may give that mean nothing to us.
        {.code = static_cast<AutomationError>(1), .state = AutomationState::unknown},
        {.code = static_cast<AutomationError>(-50), .state = AutomationState::unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.code));
        // The code set here reaches the state through a query, while stateForCode() gets it
        // directly; both ways have to agree for each code.
        automation.setCode(kChrome, row.code);
        EXPECT_EQ(script.automationState(kChrome, false), row.state);
        EXPECT_EQ(BrowserScript::stateForCode(row.code), row.state);
    }
}

TEST_F(BrowserScriptTest, PermissionQueryPassesAskAndBooksNothing) {
    automation.setCode(kSafari, AutomationError::notPermitted);
    EXPECT_EQ(script.automationState(kSafari, true), AutomationState::denied);
    EXPECT_EQ(automation.lastAsk(kSafari), true);
    EXPECT_EQ(script.automationState(kSafari, false), AutomationState::denied);
    EXPECT_EQ(automation.lastAsk(kSafari), false);
    // Two questions, two queries: the script keeps no answer, and the cache with its five seconds
    // belongs to the drift watcher.
    EXPECT_EQ(automation.callCount(kSafari), 2);
    // A denial learned by asking is not booked as an error, unlike a read that comes back with
    // notPermitted.
    EXPECT_TRUE(script.lastError().isEmpty());
    EXPECT_TRUE(tabs.requests().isEmpty());
}

// ---- Settings link

TEST_F(BrowserScriptTest, OpensTheAutomationSettingsAddress) {
    script.openAutomationSettings();
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().first().url.toString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
    EXPECT_EQ(workspace.opened().first().bundleID, std::nullopt);
}

TEST_F(BrowserScriptTest, ReplacedSettingsAddressIsOpenedInstead) {
    script.setAutomationSettingsAddress("file:///home/u/.cache/brisko/automation.html");
    script.openAutomationSettings();
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().first().url, QUrl("file:///home/u/.cache/brisko/automation.html"));
}

TEST_F(BrowserScriptTest, SettingsTextThatIsNoAddressOpensNothing) {
    // Strict reading: "%zz" is refused here although a tab with the same text is read. Each text
    // is also set over the one before, and none falls back to the default address.
    for (const char* text : {"", "not an address", "https://a.example/%zz"}) {
        script.setAutomationSettingsAddress(text);
        script.openAutomationSettings();
    }
    EXPECT_TRUE(workspace.opened().isEmpty());
}

} // namespace
