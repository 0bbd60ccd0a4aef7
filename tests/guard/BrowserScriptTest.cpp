/*
 * Checks the scripts sent to each browser, how their replies become tabs, and what is remembered
 * per browser after a run. Scripts go to a fake runner that returns prepared results and logs the
 * texts, so tests compare both the outcome and the exact texts in order. Errors and cool-downs are
 * kept per bundle identifier inside the BrowserScript object, and cool-downs are measured on the
 * fake clock. Permission queries and the settings link go through their own fakes and leave the
 * script bookkeeping alone.
 */
#include "guard/BrowserScript.h"
#include "guard/Browser.h"

#include "model/DeskSettings.h"

#include "BundleIDs.h"
#include "FakeAutomationQuery.h"
#include "FakeClock.h"
#include "FakePreferences.h"
#include "FakeScriptRunner.h"
#include "FakeWorkspace.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

Browser browser(const QString& id) {
    // The result is dereferenced without a check, so the identifier must be one that find() knows.
    return *Browser::find(id);
}

// The script object is built from the four fakes, so it must stay declared after them. A new
// fixture is made for each test, so errors and cool-downs do not carry over from one test to the
// next.
class BrowserScriptTest : public ::testing::Test {
protected:
    FakeScriptRunner runner;
    FakeAutomationQuery automation;
    FakeWorkspace workspace;
    FakeClock clock;
    BrowserScript script{runner, automation, workspace, clock};
};

// ---- Script texts: other runners accept exactly these, so every byte counts.

const char kSafariRead[] = R"as(with timeout of 1.5 seconds
tell application id "com.apple.Safari"
  if (count of windows) is 0 then return ""
  set w to front window
  set t to current tab of w
  return (URL of t) & linefeed & ((index of t) as text) & linefeed & ((count of tabs of w) as text)
end tell
end timeout)as";

// The index starts at 1 and is read inside a try block, so a browser that cannot tell the active
// tab's index still answers with an address and a count instead of failing the whole script.
const char kChromeRead[] = R"as(with timeout of 1.5 seconds
tell application id "com.google.Chrome"
  if (count of windows) is 0 then return ""
  set w to front window
  set t to active tab of w
  set i to 1
  try
    set i to active tab index of w
  end try
  return (URL of t) & linefeed & (i as text) & linefeed & ((count of tabs of w) as text)
end tell
end timeout)as";

// Same body as the Chrome script; only the application id differs. A change to the shared dialect
// therefore has to be made in both texts.
const char kArcRead[] = R"as(with timeout of 1.5 seconds
tell application id "company.thebrowser.Browser"
  if (count of windows) is 0 then return ""
  set w to front window
  set t to active tab of w
  set i to 1
  try
    set i to active tab index of w
  end try
  return (URL of t) & linefeed & (i as text) & linefeed & ((count of tabs of w) as text)
end tell
end timeout)as";

TEST_F(BrowserScriptTest, ReadScriptsReachTheRunnerByteForByte) {
    const struct {
        QString id;
        const char* expected;
    } rows[] = {{.id = kSafari, .expected = kSafariRead},
                {.id = kChrome, .expected = kChromeRead},
                {.id = kArc, .expected = kArcRead}};
    for (const auto& row : rows) {
        // The log is emptied for each row, so the size check proves that one read sends exactly
        // one script.
        runner.clearTexts();
        script.readActiveTab(browser(row.id));
        ASSERT_EQ(runner.texts().size(), 1);
        EXPECT_EQ(runner.texts().first().toStdString(), std::string(row.expected));
        // Ties the static builders to what was really sent. Other tests use these builders to set
        // up answers, so they must give the same text as the read itself.
        EXPECT_EQ(BrowserScript::wrapped(BrowserScript::readScript(browser(row.id))),
                  QString::fromUtf8(row.expected));
    }
}

// Covers browsers that have no literal text above. Only the Safari flavor says "current tab"; the
// other flavors must say "active tab". Since each expectation compares with the flavor, a script
// containing both phrases would fail too.
TEST_F(BrowserScriptTest, EveryBrowserReadsInItsOwnDialectUnderItsOwnId) {
    for (const Browser& b : Browser::all()) {
        const QString text = BrowserScript::readScript(b);
        SCOPED_TRACE(b.bundleID.toStdString());
        EXPECT_TRUE(text.startsWith("tell application id \"" + b.bundleID + "\"\n"));
        const bool safari = b.flavor == Browser::Flavor::safari;
        EXPECT_EQ(text.contains("set t to current tab of w"), safari);
        EXPECT_EQ(text.contains("set t to active tab of w"), !safari);
        EXPECT_TRUE(text.endsWith("\nend tell"));
    }
}

TEST_F(BrowserScriptTest, CloseAndFallbackScriptsByteForByte) {
    using F = Browser::Flavor;
    EXPECT_EQ(BrowserScript::closeScript(kSafari, F::safari),
              R"(tell application id "com.apple.Safari" to close current tab of front window)");
    EXPECT_EQ(BrowserScript::closeScript(kBrave, F::chromium),
              R"(tell application id "com.brave.Browser" to close active tab of front window)");
    EXPECT_EQ(
        BrowserScript::closeScript(kArc, F::arc),
        R"(tell application id "company.thebrowser.Browser" to close active tab of front window)");
    EXPECT_EQ(BrowserScript::activateScript(kArc),
              R"(tell application id "company.thebrowser.Browser" to activate)");
    EXPECT_EQ(BrowserScript::keystrokeScript(),
              R"(tell application "System Events" to keystroke "w" using command down)");
    // The wrapper adds one line before and one after, and no line break at the end, so a runner
    // that compares whole texts needs exactly this form.
    EXPECT_EQ(BrowserScript::wrapped("X"), "with timeout of 1.5 seconds\nX\nend timeout");

    // Makes any text succeed, so a wrong script would not show in the result; the comparison with
    // the log is what catches it.
    runner.setFallback(ScriptResult::success(""));
    script.closeActiveTab(kSafari, F::safari);
    EXPECT_EQ(runner.texts(), QStringList{"with timeout of 1.5 seconds\n"
                                          "tell application id \"com.apple.Safari\" to close "
                                          "current tab of front window\n"
                                          "end timeout"});
}

// ---- Reply parsing

struct ReplyRow {
    // Raw UTF-8, converted with fromUtf8() before parsing. Its lines are the address, the tab
    // index and the tab count, and anything after the third line is ignored.
    const char* reply;
    std::optional<TabInfo> expected;
};

// Builds the expected tab. The address goes through QUrl's tolerant parsing, so expected values
// are compared as URLs, not as text.
TabInfo tab(const char* url, qint64 index, qint64 count) {
    return {QUrl(QString::fromUtf8(url)), index, count};
}

TEST(BrowserReply, ParsesAsTheReadScriptsAnswer) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // A bad address rejects the whole reply, while a bad number only falls back to 1. So "abc" and
    // "3" give index 1 and count 3. Numbers beyond 64 bits count as unreadable and give 1, the
    // largest 64-bit value is kept as it is, and the smallest one is readable but raised to 1.
    // Index and count are not checked against each other: a lone "3" gives tab 3 of 1.
    const ReplyRow rows[] = {
        // No window, no address, no tab.
        {.reply = "", .expected = std::nullopt},
        {.reply = "missing value", .expected = std::nullopt},
        {.reply = "missing value\n1\n1", .expected = std::nullopt},
        {.reply = "\n2\n3", .expected = std::nullopt},
        {.reply = " \t \n2\n3", .expected = std::nullopt},
        // A browser escapes spaces and control characters: such text is not one address.
        {.reply = "https://a.example/ b\n1\n1", .expected = std::nullopt},
        // A line break is not trimmed, so a CR spoils the address.
        {.reply = "https://a.example/\r\n2\r\n3", .expected = std::nullopt},
        // The address alone, or padded with spaces and tabs.
        {.reply = "https://a.example/", .expected = tab("https://a.example/", 1, 1)},
        {.reply = " \thttps://a.example/p?q=1\t \n2\n3",
         .expected = tab("https://a.example/p?q=1", 2, 3)},
        {.reply = "about:blank\n1\n1", .expected = tab("about:blank", 1, 1)},
        // A "%" that starts no escape is the character itself, as in a browser.
        {.reply = "https://a.example/%zz\n1\n1", .expected = tab("https://a.example/%25zz", 1, 1)},
        {.reply = "https://a.example/\n2\n5", .expected = tab("https://a.example/", 2, 5)},
        {.reply = "https://a.example/\n2\n5\nmore", .expected = tab("https://a.example/", 2, 5)},
        // Index and count: whole numbers with a sign, else 1, and never below 1.
        {.reply = "https://a.example/\n0\n0", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n-3\n-7", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\nabc\n3", .expected = tab("https://a.example/", 1, 3)},
        {.reply = "https://a.example/\n+4\n+9", .expected = tab("https://a.example/", 4, 9)},
        {.reply = "https://a.example/\n\n7", .expected = tab("https://a.example/", 1, 7)},
        {.reply = "https://a.example/\n3", .expected = tab("https://a.example/", 3, 1)},
        {.reply = "https://a.example/\n 4\n4 ", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n\t4\n4\r", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n+\n-", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n1e3\n0x10", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n4.0\n--4", .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n\xef\xbc\x94\n\xd9\xa4",
         .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n99999999999999999999\n9223372036854775808",
         .expected = tab("https://a.example/", 1, 1)},
        {.reply = "https://a.example/\n9223372036854775807\n007",
         .expected = tab("https://a.example/", kMax, 7)},
        {.reply = "https://a.example/\n-9223372036854775808\n-0",
         .expected = tab("https://a.example/", 1, 1)},
    };
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.reply);
        const std::optional<TabInfo> got = BrowserScript::parseReply(QString::fromUtf8(row.reply));
        // Has to come before the values are compared: a reply that is rightly rejected has none,
        // hence the condition below. A mismatch ends the test here, so later rows are then not
        // tried.
        ASSERT_EQ(got.has_value(), row.expected.has_value());
        if (got) {
            EXPECT_EQ(got->url, row.expected->url);
            EXPECT_EQ(got->tabIndex, row.expected->tabIndex);
            EXPECT_EQ(got->tabCount, row.expected->tabCount);
        }
    }
}

// What Chromium reports for the active tab leaves some characters unescaped; such a page
// is read, and the rules decide on it as on any other.
TEST(BrowserReply, ReadsAddressesAsChromiumReportsThem) {
    // The settings are built on this store, so it is declared first. The test writes nothing to
    // it, so the rules it names are the ones DeskSettings provides by itself.
    FakePreferences store;
    const DeskSettings settings(store);
    // The rows mix characters left unescaped with stray percent signs. In "%73horts" the escape
    // stands for "s", so the path must still match as "shorts"; in "50%off" the percent sign
    // starts no valid escape, because "o" is not a hex digit, and must not spoil the match.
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
        // Index 2 and count 5 differ from the fallback of 1, so a reply split at the wrong place
        // would be noticed.
        const auto got = BrowserScript::parseReply(QString::fromUtf8(row.address) + "\n2\n5");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->tabIndex, 2);
        EXPECT_EQ(got->tabCount, 5);
        // Chains the parser and the rules: an address that parsed but was altered on the way could
        // pass the checks above and still miss its rule.
        const auto rule = settings.matchingRule(got->url, false);
        // Both sides become an optional name, so a page without a rule compares equal only when
        // none was expected.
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
    // The same valid numbers are appended as before, so only the address can cause the rejection.
    // For example, "|" is accepted in a query above but not in a host name here.
    for (const char* text : notRead)
        EXPECT_EQ(BrowserScript::parseReply(QString::fromUtf8(text) + "\n2\n5"), std::nullopt)
            << text;
}

TEST(BrowserReply, IntegersAreWholeSignedAndWithin64Bits) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Here unreadable text gives no value, unlike in a whole reply, where it ends up as 1;
    // negative numbers are kept as well. The limits are tested on both sides: 9223372036854775807
    // fits and one more does not. 18446744073709551616 is 2 to the power of 64, which would wrap
    // round to 0 in unchecked 64-bit arithmetic.
    const struct {
        const char* text;
        std::optional<qint64> expected;
    } rows[] = {
        {.text = "0", .expected = 0},
        {.text = "-0", .expected = 0},
        {.text = "+12", .expected = 12},
        {.text = "-12", .expected = -12},
        {.text = "9223372036854775807", .expected = kMax},
        {.text = "9223372036854775808", .expected = std::nullopt},
        {.text = "-9223372036854775808", .expected = kMin},
        {.text = "-9223372036854775809", .expected = std::nullopt},
        {.text = "18446744073709551616", .expected = std::nullopt},
        {.text = "", .expected = std::nullopt},
        {.text = "+-1", .expected = std::nullopt},
        {.text = "1 ", .expected = std::nullopt},
        {.text = "1\n", .expected = std::nullopt},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, which would otherwise show only the two values.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(BrowserScript::parseInteger(QString::fromUtf8(row.text)), row.expected);
    }
}

TEST_F(BrowserScriptTest, ReadActiveTabTurnsTheReplyIntoATab) {
    // The runner receives the wrapped script, so the rule must be keyed on the wrapped text; the
    // bare one would match nothing and the fallback would answer.
    const QString read = BrowserScript::wrapped(BrowserScript::readScript(browser(kChrome)));
    // One answer for each of the three reads below, in that order. The second run succeeds with an
    // empty text and the third fails; both give no tab, and only the booked error tells them
    // apart.
    runner.answer(read,
                  {ScriptResult::success("https://feed.example/\n3\n8"), ScriptResult::success(""),
                   ScriptResult::failure(AutomationError::noSuchObject)});

    EXPECT_EQ(script.readActiveTab(browser(kChrome)), tab("https://feed.example/", 3, 8));
    EXPECT_EQ(script.readActiveTab(browser(kChrome)), std::nullopt); // no window
    EXPECT_EQ(script.readActiveTab(browser(kChrome)), std::nullopt); // failed
    EXPECT_EQ(script.lastError(kChrome), AutomationError::noSuchObject);
}

// ---- Bookkeeping

TEST_F(BrowserScriptTest, TimeOutBooksAFifteenSecondCooldownForThatBrowserOnly) {
    // Matches on the identifier inside the script, so each browser gets its own answer whatever
    // the rest of the text says.
    runner.answerWhen([](const QString& s) { return s.contains("com.google.Chrome"); },
                      ScriptResult::failure(AutomationError::timedOut));
    runner.answerWhen([](const QString& s) { return s.contains("com.apple.Safari"); },
                      ScriptResult::success("https://a.example/\n1\n1"));
    // Taken before the read. The exact comparison with now + 15 works because the fake clock does
    // not move during the call.
    const double now = clock.wallTime();

    EXPECT_EQ(script.readActiveTab(browser(kChrome)), std::nullopt);
    EXPECT_EQ(script.lastError(kChrome), AutomationError::timedOut);
    EXPECT_EQ(script.cooldownUntil(kChrome), now + 15.0);

    EXPECT_TRUE(script.readActiveTab(browser(kSafari)).has_value());
    EXPECT_EQ(script.lastError(kSafari), AutomationError::none);
    EXPECT_EQ(script.cooldownUntil(kSafari), std::nullopt);
    // The map must hold Chrome alone; an entry for Safari, even an expired one, would fail here.
    EXPECT_EQ(script.cooldownUntil().size(), 1);
}

TEST_F(BrowserScriptTest, SuccessAfterATimeOutBooksZeroAndKeepsTheCooldown) {
    runner.setFallback(ScriptResult::failure(AutomationError::timedOut));
    script.run("x", kChrome);
    const std::optional<double> until = script.cooldownUntil(kChrome);
    ASSERT_TRUE(until);

    // Goes past the 15 seconds. With the time-out at T, the cool-down ends at T + 15 and the clock
    // now reads T + 20, yet the success below must leave the old value in place.
    clock.advance(20);
    runner.setFallback(ScriptResult::success("done"));
    EXPECT_EQ(script.run("x", kChrome), QString("done"));
    EXPECT_EQ(script.lastError(kChrome), AutomationError::none);
    EXPECT_EQ(script.cooldownUntil(kChrome), until);

    // A later time-out starts a fresh cool-down from its own moment.
    runner.setFallback(ScriptResult::failure(AutomationError::timedOut));
    // Runs at T + 20, so the new end is T + 35, replacing T + 15 rather than adding to it.
    script.run("x", kChrome);
    EXPECT_EQ(script.cooldownUntil(kChrome), clock.wallTime() + 15.0);
}

TEST_F(BrowserScriptTest, FailuresBookTheirNumberOrMinusOne) {
    // Each row gives the runner's result, the error to be booked and whether a cool-down follows;
    // a time-out is the only one that starts one. A failure without a number is booked as
    // noNumber, so it stays distinct from a success.
    const struct {
        ScriptResult result;
        AutomationError booked;
        bool coolsDown;
    } rows[] = {
        {.result = ScriptResult::failure(AutomationError::notPermitted),
         .booked = AutomationError::notPermitted,
         .coolsDown = false},
        {.result = ScriptResult::failure(AutomationError::notRunning),
         .booked = AutomationError::notRunning,
         .coolsDown = false},
        {.result = ScriptResult::failure(std::nullopt),
         .booked = AutomationError::noNumber,
         .coolsDown = false},
        {.result = ScriptResult::failure(AutomationError::timedOut),
         .booked = AutomationError::timedOut,
         .coolsDown = true},
        {.result = ScriptResult::success(""), .booked = AutomationError::none, .coolsDown = false},
    };
    for (const auto& row : rows) {
        // A new object for each row, because a cool-down or error booked by an earlier row would
        // otherwise still be there.
        BrowserScript fresh(runner, automation, workspace, clock);
        runner.setFallback(row.result);
        const std::optional<QString> out = fresh.run("x", kBrave);
        // Uses the PrintTo() overload for the error type, so a failing row is named by its error
        // and not by raw bytes.
        SCOPED_TRACE(::testing::PrintToString(row.booked));
        EXPECT_EQ(out.has_value(), row.result.status == ScriptResult::Status::Succeeded);
        EXPECT_EQ(fresh.lastError(kBrave), row.booked);
        EXPECT_EQ(fresh.cooldownUntil(kBrave).has_value(), row.coolsDown);
    }
}

TEST_F(BrowserScriptTest, ScriptThatCannotBeCreatedBooksNothing) {
    // Books a real error first, so the test can show that the run after it neither clears nor
    // overwrites it.
    runner.setFallback(ScriptResult::failure(AutomationError::notPermitted));
    script.run("x", kChrome);

    runner.setFallback(ScriptResult::notCreated());
    EXPECT_EQ(script.run("x", kChrome), std::nullopt);
    EXPECT_EQ(script.run("x", kSafari), std::nullopt);
    EXPECT_EQ(script.lastError(kChrome), AutomationError::notPermitted);
    // No value at all, which differs from AutomationError::none: the latter would mean that a
    // script had run and succeeded.
    EXPECT_EQ(script.lastError(kSafari), std::nullopt);
    EXPECT_TRUE(script.cooldownUntil().isEmpty());
}

TEST_F(BrowserScriptTest, EmptyResultIsASuccessNotAnAbsence) {
    runner.setFallback(ScriptResult::success(""));
    const std::optional<QString> out = script.run("x", kChrome);
    // Ends the test if there is no value, since the next line dereferences it. Callers must test
    // for presence, not for text: a script that has nothing to report succeeds with an empty
    // result.
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->isEmpty());
}

// ---- Closing

TEST_F(BrowserScriptTest, CloseActiveTab) {
    using F = Browser::Flavor;
    // The keys for the runner's rules and the expected log entries come from the same strings, so
    // each Arc row compares against exactly what its rules answer.
    const QString arcClose = BrowserScript::wrapped(BrowserScript::closeScript(kArc, F::arc));
    const QString activate = BrowserScript::wrapped(BrowserScript::activateScript(kArc));
    const QString keystroke = BrowserScript::wrapped(BrowserScript::keystrokeScript());
    const RunningApp arcInFront{77, kArc};
    const RunningApp otherInFront{78, QStringLiteral("org.example.Editor")};
    const ScriptResult ok = ScriptResult::success("");
    const ScriptResult fails = ScriptResult::failure(AutomationError::noSuchObject);

    // Safari and Brave get one attempt. Arc goes on after a failed close: activate, check that Arc
    // is in front, then send the keystroke. The check matters because the keystroke goes to
    // whatever application is frontmost, so it could close something in another one. Each row
    // breaks the chain at one step, and its texts show how far it got.
    const struct {
        const char* scenario;
        QString id;
        F flavor;
        ScriptResult close;
        ScriptResult activate;
        std::optional<RunningApp> front;
        ScriptResult keystroke;
        bool closed;
        QStringList texts;
    } rows[] = {
        {.scenario = "safari closes",
         .id = kSafari,
         .flavor = F::safari,
         .close = ok,
         .activate = ok,
         .front = {},
         .keystroke = ok,
         .closed = true,
         .texts = {BrowserScript::wrapped(BrowserScript::closeScript(kSafari, F::safari))}},
        {.scenario = "brave fails at once",
         .id = kBrave,
         .flavor = F::chromium,
         .close = fails,
         .activate = ok,
         .front = {},
         .keystroke = ok,
         .closed = false,
         .texts = {BrowserScript::wrapped(BrowserScript::closeScript(kBrave, F::chromium))}},
        {.scenario = "arc closes by script",
         .id = kArc,
         .flavor = F::arc,
         .close = ok,
         .activate = ok,
         .front = arcInFront,
         .keystroke = ok,
         .closed = true,
         .texts = {arcClose}},
        {.scenario = "arc falls back to the keystroke",
         .id = kArc,
         .flavor = F::arc,
         .close = fails,
         .activate = ok,
         .front = arcInFront,
         .keystroke = ok,
         .closed = true,
         .texts = {arcClose, activate, keystroke}},
        {.scenario = "arc not in front: no keystroke",
         .id = kArc,
         .flavor = F::arc,
         .close = fails,
         .activate = ok,
         .front = otherInFront,
         .keystroke = ok,
         .closed = false,
         .texts = {arcClose, activate}},
        {.scenario = "nothing in front: no keystroke",
         .id = kArc,
         .flavor = F::arc,
         .close = fails,
         .activate = ok,
         .front = std::nullopt,
         .keystroke = ok,
         .closed = false,
         .texts = {arcClose, activate}},
        {.scenario = "arc will not activate",
         .id = kArc,
         .flavor = F::arc,
         .close = fails,
         .activate = fails,
         .front = arcInFront,
         .keystroke = ok,
         .closed = false,
         .texts = {arcClose, activate}},
        {.scenario = "keystroke refused",
         .id = kArc,
         .flavor = F::arc,
         .close = fails,
         .activate = ok,
         .front = arcInFront,
         .keystroke = ScriptResult::failure(AutomationError::notPermitted),
         .closed = false,
         .texts = {arcClose, activate, keystroke}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        // Hides the fixture's runner so that each row starts with an empty log and no rules; the
        // script object below is likewise new. The workspace is shared, so every row has to set
        // its front application.
        FakeScriptRunner runner;
        runner.answer(BrowserScript::wrapped(BrowserScript::closeScript(row.id, row.flavor)),
                      row.close);
        runner.answer(activate, row.activate);
        runner.answer(keystroke, row.keystroke);
        // The fake does not change this when the activate script runs, so the value stands for
        // what is in front after activation.
        workspace.setFrontmost(row.front);
        BrowserScript script(runner, automation, workspace, clock);

        EXPECT_EQ(script.closeActiveTab(row.id, row.flavor), row.closed);
        // Compares order as well as content, so an extra script or a skipped step fails even when
        // the result is right.
        EXPECT_EQ(runner.texts(), row.texts);
    }
}

TEST_F(BrowserScriptTest, RefusedKeystrokeIsBookedUnderArc) {
    // The close script has no rule, so it gets the runner's fallback, a failure, and that is what
    // leads on to activation and the keystroke.
    runner.answer(BrowserScript::wrapped(BrowserScript::activateScript(kArc)),
                  ScriptResult::success(""));
    runner.answer(BrowserScript::wrapped(BrowserScript::keystrokeScript()),
                  ScriptResult::failure(AutomationError::notPermitted));
    workspace.setFrontmost(9, kArc);
    EXPECT_FALSE(script.closeActiveTab(kArc, Browser::Flavor::arc));
    // The keystroke script addresses System Events, but its error has to be found under Arc, the
    // browser being closed. It also replaces what the failed close had booked before.
    EXPECT_EQ(script.lastError(kArc), AutomationError::notPermitted);
}

// ---- Permission

TEST_F(BrowserScriptTest, PermissionCodesMapToStates) {
    // Only four codes have a state of their own. Everything else, a time-out included, must become
    // unknown rather than denied, so that a passing problem is not shown as a refusal.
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
        automation.setCode(kChrome, row.code);
        // Checked twice: through the query, which shows that the fake's code is passed on, and
        // directly on the mapping.
        EXPECT_EQ(script.automationState(kChrome, false), row.state);
        EXPECT_EQ(BrowserScript::stateForCode(row.code), row.state);
    }
}

TEST_F(BrowserScriptTest, PermissionQueryPassesAskAndBooksNothing) {
    automation.setCode(kSafari, AutomationError::notPermitted);
    // Asks once with the prompt allowed and once without, and the flag must reach the query
    // unchanged each time.
    EXPECT_EQ(script.automationState(kSafari, true), AutomationState::denied);
    EXPECT_EQ(automation.lastAsk(kSafari), true);
    EXPECT_EQ(script.automationState(kSafari, false), AutomationState::denied);
    EXPECT_EQ(automation.lastAsk(kSafari), false);
    EXPECT_EQ(automation.callCount(kSafari), 2);
    // The denial is returned but not booked, and no script was run to find it out.
    EXPECT_TRUE(script.lastError().isEmpty());
    EXPECT_TRUE(runner.texts().isEmpty());
}

// ---- Settings link

TEST_F(BrowserScriptTest, OpensTheAutomationSettingsAddress) {
    script.openAutomationSettings();
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().first().url.toString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
    // No browser is named, so the choice of application is left to the platform.
    EXPECT_EQ(workspace.opened().first().bundleID, std::nullopt);
}

TEST_F(BrowserScriptTest, ReplacedSettingsAddressIsOpenedInstead) {
    // The replacement must be set before the settings are opened; the single logged entry then
    // shows that the default address was not opened as well.
    script.setAutomationSettingsAddress("file:///home/u/.cache/brisko/automation.html");
    script.openAutomationSettings();
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().first().url, QUrl("file:///home/u/.cache/brisko/automation.html"));
}

TEST_F(BrowserScriptTest, SettingsTextThatIsNoAddressOpensNothing) {
    // The last text is refused here because of its broken escape, although the reply parser
    // accepts the same address and turns "%" into "%25".
    for (const char* text : {"", "not an address", "https://a.example/%zz"}) {
        script.setAutomationSettingsAddress(text);
        script.openAutomationSettings();
    }
    // The fake logs every request to open, whatever it answers, so an empty log shows that none of
    // the three texts reached the workspace.
    EXPECT_TRUE(workspace.opened().isEmpty());
}

} // namespace
