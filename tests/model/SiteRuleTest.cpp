/*
 * Checks site rules from the smallest step up: a pattern cut into pieces, one piece held against a
 * host and path, an address read into those two, the decision over a rule list, and the JSON form
 * lists are stored in. Most checks are tables whose rows run as separately named tests. The
 * decision tests go through a DeskSettings over its own FakePreferences, so they cover storing a
 * list and deciding with it together. The last part pins down equality, hashing and the built-in
 * rules, whose names, order and patterns the earlier tables rely on.
 */
#include "model/SiteRule.h"
#include "model/DeskSettings.h"

#include "FakePreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Turns a row's scenario into the last part of its test name. GoogleTest accepts only letters,
// digits and underscores there and wants names unique within a table, hence the run-together
// words. Scenarios that only go to SCOPED_TRACE further down are free to hold spaces.
std::string label(const char* scenario) {
    return std::string(scenario);
}

// ---- one piece ---------------------------------------------------------------------------

struct PieceCase {
    const char* scenario;
    // Handed to the pattern test just as written. Lowering and splitting happen before that step
    // in the real decision, so the rows give single pieces in lower case.
    QString piece;
    QString host;
    // What addressParts() would deliver: already percent-decoded and without query or fragment. It
    // may be empty, for an address that ends right after the host.
    QString path;
    // The widening used for focus rules when whole sites are on. It lifts the limits on path and
    // subdomain but never lets in a different domain.
    bool wholeSite;
    bool matches;
};

class PatternMatchesCase : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PatternMatchesCase, DecidesOnePiece) {
    // The streamed texts show the whole input on failure, so that a failing row can be understood
    // without looking it up in the table.
    const auto& c = GetParam();
    EXPECT_EQ(patternMatches(c.piece, c.host, c.path, c.wholeSite), c.matches)
        << c.piece.toStdString() << " | " << c.host.toStdString() << " | " << c.path.toStdString();
}

// Many rows are near pairs that differ in one thing, which fixes where a limit lies.
// youtube.com/feed/$ takes /feed and /feed/, but not / above it or /feed/x below it.
// youtube.com/shorts takes /shorts/abc but not /shortsfeed, since after the piece's path must come
// a slash or the end. Hosts work the same way from the other side: a.b.tiktok.com has a dot before
// tiktok.com and matches, nottiktok.com has none and does not, even with wholeSite set. When
// changing a row, keep its counterpart.
INSTANTIATE_TEST_SUITE_P(
    SiteRule, PatternMatchesCase,
    ::testing::Values(
        // A path piece covers the path and everything below it, on the host and subdomains.
        PieceCase{.scenario = "ShortsOnWww",
                  .piece = "youtube.com/shorts",
                  .host = "www.youtube.com",
                  .path = "/shorts/abc",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "ShortsOnMobile",
                  .piece = "youtube.com/shorts",
                  .host = "m.youtube.com",
                  .path = "/shorts",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "ShortsIsNotAPrefixOfShortsfeed",
                  .piece = "youtube.com/shorts",
                  .host = "youtube.com",
                  .path = "/shortsfeed",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "ShortsNotOnRoot",
                  .piece = "youtube.com/shorts",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "ShortsNotOnEmptyPath",
                  .piece = "youtube.com/shorts",
                  .host = "youtube.com",
                  .path = "",
                  .wholeSite = false,
                  .matches = false},
        // "$" asks for exactly one page, on the bare host and its www. and m. forms only.
        PieceCase{.scenario = "HomeOnWww",
                  .piece = "youtube.com/$",
                  .host = "www.youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HomeWithEmptyPath",
                  .piece = "youtube.com/$",
                  .host = "youtube.com",
                  .path = "",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HomeOnMobile",
                  .piece = "youtube.com/$",
                  .host = "m.youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HomeNotOnOtherSubdomain",
                  .piece = "youtube.com/$",
                  .host = "music.youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "HomeNotBelowRoot",
                  .piece = "youtube.com/$",
                  .host = "youtube.com",
                  .path = "/watch",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "HomeWholeSiteCoversSubdomainPages",
                  .piece = "youtube.com/$",
                  .host = "music.youtube.com",
                  .path = "/watch",
                  .wholeSite = true,
                  .matches = true},
        PieceCase{.scenario = "OldRedditHomeOwnPiece",
                  .piece = "old.reddit.com/$",
                  .host = "old.reddit.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "RedditHomeNotOnOldHost",
                  .piece = "reddit.com/$",
                  .host = "old.reddit.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "WwwHomePieceOnBareHost",
                  .piece = "www.youtube.com/$",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "DollarWithoutSlashIsHome",
                  .piece = "youtube.com$",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "DollarWithoutSlashNotBelow",
                  .piece = "youtube.com$",
                  .host = "youtube.com",
                  .path = "/watch",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "FeedPageExact",
                  .piece = "youtube.com/feed/$",
                  .host = "youtube.com",
                  .path = "/feed",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "FeedPageTrailingSlash",
                  .piece = "youtube.com/feed/$",
                  .host = "youtube.com",
                  .path = "/feed/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "FeedPageNothingBelow",
                  .piece = "youtube.com/feed/$",
                  .host = "youtube.com",
                  .path = "/feed/x",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "FeedPageNotRoot",
                  .piece = "youtube.com/feed/$",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        // A bare domain covers every page of it and of its subdomains, and nothing else.
        PieceCase{.scenario = "DomainEveryPage",
                  .piece = "tiktok.com",
                  .host = "tiktok.com",
                  .path = "/@cat/video/1",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "DomainDeepSubdomain",
                  .piece = "tiktok.com",
                  .host = "a.b.tiktok.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "DomainNotLettersInFront",
                  .piece = "tiktok.com",
                  .host = "nottiktok.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "DomainNotAsPrefix",
                  .piece = "tiktok.com",
                  .host = "tiktok.com.example.net",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "WholeSiteDoesNotWidenHosts",
                  .piece = "tiktok.com",
                  .host = "nottiktok.com",
                  .path = "/",
                  .wholeSite = true,
                  .matches = false},
        PieceCase{.scenario = "SlashAfterDomainIsWholeDomain",
                  .piece = "tiktok.com/",
                  .host = "www.tiktok.com",
                  .path = "/x",
                  .wholeSite = false,
                  .matches = true},
        // Paths match at "/" boundaries only.
        PieceCase{.scenario = "HomeExact",
                  .piece = "x.com/home",
                  .host = "x.com",
                  .path = "/home",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HomeTrailingSlash",
                  .piece = "x.com/home",
                  .host = "x.com",
                  .path = "/home/",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HomeBelow",
                  .piece = "x.com/home",
                  .host = "x.com",
                  .path = "/home/x",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HomeNotHomepage",
                  .piece = "x.com/home",
                  .host = "x.com",
                  .path = "/homepage",
                  .wholeSite = false,
                  .matches = false},
        // Spellings of the same piece.
        PieceCase{.scenario = "WwwPieceOnBareHost",
                  .piece = "www.x.com/a",
                  .host = "x.com",
                  .path = "/a",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "WwwPieceOnSubdomain",
                  .piece = "www.x.com/a",
                  .host = "m.x.com",
                  .path = "/a/b",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "TrailingSlashPiece",
                  .piece = "x.com/a/",
                  .host = "x.com",
                  .path = "/a",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "TrailingSlashPieceNotPrefix",
                  .piece = "x.com/a/",
                  .host = "x.com",
                  .path = "/ab",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "HttpsScheme",
                  .piece = "https://x.com/a",
                  .host = "x.com",
                  .path = "/a",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "HttpScheme",
                  .piece = "http://x.com/a",
                  .host = "x.com",
                  .path = "/a/b",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "SchemeTextsRemovedAnywhere",
                  .piece = "hthttps://tp://x.com/a",
                  .host = "x.com",
                  .path = "/a",
                  .wholeSite = false,
                  .matches = true},
        PieceCase{.scenario = "LeadingSlashesSkipped",
                  .piece = "//x.com/a",
                  .host = "x.com",
                  .path = "/a",
                  .wholeSite = false,
                  .matches = true},
        // What never matches.
        PieceCase{.scenario = "PortInPiece",
                  .piece = "youtube.com:443/shorts",
                  .host = "youtube.com",
                  .path = "/shorts",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "QueryInPiece",
                  .piece = "youtube.com/watch?v=1",
                  .host = "youtube.com",
                  .path = "/watch",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "EmptyPiece",
                  .piece = "",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = true,
                  .matches = false},
        PieceCase{.scenario = "OnlySlashes",
                  .piece = "///",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = true,
                  .matches = false},
        PieceCase{.scenario = "OnlyDollar",
                  .piece = "$",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = true,
                  .matches = false},
        PieceCase{.scenario = "SlashDollar",
                  .piece = "/$",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = false,
                  .matches = false},
        PieceCase{.scenario = "OnlyScheme",
                  .piece = "https://",
                  .host = "youtube.com",
                  .path = "/",
                  .wholeSite = true,
                  .matches = false}),
    [](const auto& info) { return label(info.param.scenario); });

// ---- splitting ---------------------------------------------------------------------------

struct SplitCase {
    const char* scenario;
    QString pattern;
    // In the order they stand in the pattern. An empty list is the right answer for a pattern
    // without pieces, not a list with one empty text.
    QStringList pieces;
};

class SplitPatternCase : public ::testing::TestWithParam<SplitCase> {};

// The pieces must come out exactly as written. Splitting does not lower them, strip schemes or
// drop pieces that could never match.
TEST_P(SplitPatternCase, CutsAtSpacesAndCommasOnly) {
    EXPECT_EQ(splitPattern(GetParam().pattern), GetParam().pieces);
}

// Runs of separators count as one, in whatever mix: " , ,, " gives no piece at all, and
// "a.com/x,,b.com" gives two, not three with an empty one between. An empty piece would be
// harmless in the pattern test but would break the rule that joined pieces split back into
// themselves. Tab and newline stay inside a piece, so "a.com\tb.com" is a single piece.
INSTANTIATE_TEST_SUITE_P(
    SiteRule, SplitPatternCase,
    ::testing::Values(SplitCase{.scenario = "CommaAndSpace",
                                .pattern = "a.com/x, b.com",
                                .pieces = {"a.com/x", "b.com"}},
                      SplitCase{.scenario = "TwoCommas",
                                .pattern = "a.com/x,,b.com",
                                .pieces = {"a.com/x", "b.com"}},
                      SplitCase{.scenario = "SpaceRunsAtBothEnds",
                                .pattern = "   a.com/x    b.com  ",
                                .pieces = {"a.com/x", "b.com"}},
                      SplitCase{.scenario = "SeparatorsAtEnds",
                                .pattern = ",a.com/x b.com,",
                                .pieces = {"a.com/x", "b.com"}},
                      SplitCase{.scenario = "TabDoesNotSplit",
                                .pattern = "a.com\tb.com",
                                .pieces = {"a.com\tb.com"}},
                      SplitCase{.scenario = "NewlineDoesNotSplit",
                                .pattern = "a.com\nb.com",
                                .pieces = {"a.com\nb.com"}},
                      SplitCase{.scenario = "OrderKept",
                                .pattern = "c.com b.com a.com",
                                .pieces = {"c.com", "b.com", "a.com"}},
                      SplitCase{.scenario = "Empty", .pattern = "", .pieces = {}},
                      SplitCase{.scenario = "OnlySeparators", .pattern = " , ,, ", .pieces = {}}),
    [](const auto& info) { return label(info.param.scenario); });

// ---- the address -------------------------------------------------------------------------

struct AddressCase {
    const char* scenario;
    QString address;
    // Absent, rather than an empty text, when the address has no host. The decision tests for
    // exactly this before it looks at a single rule.
    std::optional<QString> host;
    // Percent-decoded, and with one trailing slash removed unless the path is only that slash.
    // Upper case is kept here, as the decision lowers the path itself.
    QString path;
};

class AddressPartsCase : public ::testing::TestWithParam<AddressCase> {};

// Both overloads are held to the same result: the one that takes text and does its own parsing,
// and the one that takes a ready QUrl. The strict mode in the second call makes bad text an
// invalid URL, which must give no host and an empty path.
TEST_P(AddressPartsCase, TakesHostAndPathAsTheDecisionSeesThem) {
    const auto& c = GetParam();
    EXPECT_EQ(addressParts(c.address), (AddressParts{c.host, c.path}));
    EXPECT_EQ(addressParts(QUrl(c.address, QUrl::StrictMode)), (AddressParts{c.host, c.path}));
}

INSTANTIATE_TEST_SUITE_P(
    SiteRule, AddressPartsCase,
    ::testing::Values(AddressCase{.scenario = "PortQueryFragmentDropped",
                                  .address = "https://www.YouTube.com:8080/Shorts/abc/?q=1#f",
                                  .host = QString("www.youtube.com"),
                                  .path = "/Shorts/abc"},
                      AddressCase{.scenario = "PercentDecodedPath",
                                  .address = "https://youtube.com/%73horts/",
                                  .host = QString("youtube.com"),
                                  .path = "/shorts"},
                      AddressCase{.scenario = "InternationalHostInAsciiForm",
                                  .address = "https://b\u00FCcher.de/a",
                                  .host = QString("xn--bcher-kva.de"),
                                  .path = "/a"},
                      AddressCase{.scenario = "NoPath",
                                  .address = "https://youtube.com",
                                  .host = QString("youtube.com"),
                                  .path = ""},
                      AddressCase{.scenario = "QueryAfterRoot",
                                  .address = "https://youtube.com/?feature=x",
                                  .host = QString("youtube.com"),
                                  .path = "/"},
                      AddressCase{.scenario = "OnlyOneTrailingSlashRemoved",
                                  .address = "https://x.com//",
                                  .host = QString("x.com"),
                                  .path = "/"},
                      AddressCase{.scenario = "UserInfoIsNotHost",
                                  .address = "https://me:pw@Host.COM/p",
                                  .host = QString("host.com"),
                                  .path = "/p"},
                      AddressCase{.scenario = "FileAddressHasNoHost",
                                  .address = "file:///home/me/youtube.com/shorts",
                                  .host = std::nullopt,
                                  .path = "/home/me/youtube.com/shorts"},
                      AddressCase{.scenario = "BlankPageHasNoHost",
                                  .address = "about:blank",
                                  .host = std::nullopt,
                                  .path = "blank"},
                      AddressCase{.scenario = "TextThatIsNoAddress",
                                  .address = "missing value",
                                  .host = std::nullopt,
                                  .path = ""},
                      AddressCase{.scenario = "SpaceInHost",
                                  .address = "https://you tube.com/",
                                  .host = std::nullopt,
                                  .path = ""},
                      AddressCase{
                          .scenario = "Empty", .address = "", .host = std::nullopt, .path = ""}),
    [](const auto& info) { return label(info.param.scenario); });

// Addresses as browsers report them: Chromium leaves some characters unescaped, mostly in
// the query, and a "%" that starts no escape stays as it is.
struct ReportedAddressCase {
    const char* scenario;
    QString address;
    // Whether parseAddress() gives a URL at all. It is separate from host because about:blank is
    // an address that has none.
    bool isAddress;
    // Where isAddress is false this is absent and the path is empty, so text that was refused
    // cannot half match through leftover parts.
    std::optional<QString> host;
    QString path;
    std::optional<QString> rule; // with the built-in rules, during a session
};

class ReportedAddress : public ::testing::TestWithParam<ReportedAddressCase> {};

// Follows a reported address along the path it takes in use: text to URL, URL to rule. The
// settings are fresh and no list is set, so the built-in rules apply.
TEST_P(ReportedAddress, IsReadAsABrowserReadsIt) {
    const auto& c = GetParam();
    EXPECT_EQ(addressParts(c.address), (AddressParts{c.host, c.path}));
    FakePreferences store;
    const DeskSettings settings(store);
    const std::optional<QUrl> url = parseAddress(c.address);
    // Has to be an ASSERT: the URL is dereferenced below, and a wrong answer here would make the
    // comparison of the rule meaningless.
    ASSERT_EQ(url.has_value(), c.isAddress);
    // Text that is no address never gets as far as the rules, so the row's rule field is not
    // looked at for it.
    if (!url)
        return;
    // The session is on, so the feed rules count as well as the short-video ones. The URL handed
    // over is the one parseAddress() made, not a second reading of the text.
    const auto rule = settings.matchingRule(*url, true);
    EXPECT_EQ(rule ? std::optional(rule->name) : std::nullopt, c.rule);
}

// The path row with a lone percent shows the tolerant reading: in /%73horts/50%off the %73 is an
// escape and becomes "s", while %of is none, as "o" is not a hex digit, and stays. The result is
// /shorts/50%off, which the Shorts rule still covers. Tolerance ends at the host: a bar or a stray
// percent there makes the text no address. So do a space, a missing scheme, and a web address that
// names no host.
INSTANTIATE_TEST_SUITE_P(
    SiteRule, ReportedAddress,
    ::testing::Values(
        ReportedAddressCase{.scenario = "BarInQuery",
                            .address = "https://www.youtube.com/shorts/abc?utm_content=a|b",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/abc",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "BracesInQuery",
                            .address = "https://www.youtube.com/shorts/abc?pp={x}",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/abc",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "CaretInQuery",
                            .address = "https://www.youtube.com/shorts/abc?q=a^b",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/abc",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "BacktickInQuery",
                            .address = "https://www.youtube.com/shorts/abc?q=`a`",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/abc",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "BackslashInQuery",
                            .address = "https://www.youtube.com/shorts/abc?q=a\\b",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/abc",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "LonePercentInQuery",
                            .address = "https://www.youtube.com/shorts/abc?off=50%",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/abc",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "LonePercentBeforeAnEscape",
                            .address = "https://www.instagram.com/reels/x?a=%zz&b=%41",
                            .isAddress = true,
                            .host = QString("www.instagram.com"),
                            .path = "/reels/x",
                            .rule = QString("Instagram Reels")},
        ReportedAddressCase{.scenario = "BarInPath",
                            .address = "https://www.tiktok.com/@cat|dog",
                            .isAddress = true,
                            .host = QString("www.tiktok.com"),
                            .path = "/@cat|dog",
                            .rule = QString("TikTok")},
        // A lone "%" spoils no other escape of the path.
        ReportedAddressCase{.scenario = "LonePercentInPathBesideAnEscape",
                            .address = "https://www.youtube.com/%73horts/50%off",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/shorts/50%off",
                            .rule = QString("YouTube Shorts")},
        ReportedAddressCase{.scenario = "CharactersInFragment",
                            .address = "https://x.com/home#a|{b}^`",
                            .isAddress = true,
                            .host = QString("x.com"),
                            .path = "/home",
                            .rule = QString("X timeline")},
        ReportedAddressCase{.scenario = "HomeWithQuery",
                            .address = "https://www.youtube.com/?app=desktop|x",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/",
                            .rule = QString("YouTube home & Trending")},
        ReportedAddressCase{.scenario = "PageWithoutRule",
                            .address = "https://www.youtube.com/watch?v=a&list=b|c",
                            .isAddress = true,
                            .host = QString("www.youtube.com"),
                            .path = "/watch",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "NewTabPage",
                            .address = "chrome://newtab/",
                            .isAddress = true,
                            .host = QString("newtab"),
                            .path = "/",
                            .rule = std::nullopt},
        // Addresses without a host are still addresses; only the rules pass them by.
        ReportedAddressCase{.scenario = "BlankPage",
                            .address = "about:blank",
                            .isAddress = true,
                            .host = std::nullopt,
                            .path = "blank",
                            .rule = std::nullopt},
        // Text that is no address.
        ReportedAddressCase{.scenario = "NoScheme",
                            .address = "www.youtube.com/shorts/abc?q=a|b",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "NoSchemeButSlashes",
                            .address = "//www.youtube.com/shorts/abc",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "WebAddressWithoutHost",
                            .address = "https:///shorts/abc|x",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "OnlyTheScheme",
                            .address = "https://",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "BarInHost",
                            .address = "https://www.you|tube.com/shorts/abc",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "PercentInHost",
                            .address = "https://www.%zz.com/shorts",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "SpaceInside",
                            .address = "https://www.youtube.com/shorts/a b",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt},
        ReportedAddressCase{.scenario = "MissingValue",
                            .address = "missing value",
                            .isAddress = false,
                            .host = std::nullopt,
                            .path = "",
                            .rule = std::nullopt}),
    [](const auto& info) { return label(info.param.scenario); });

// ---- the decision ------------------------------------------------------------------------

class RuleDecision : public ::testing::Test {
protected:
    // The settings object works on the store it is given, so the two belong together for the
    // length of one test. GoogleTest builds a new fixture for each test, which gives every one its
    // own pair.
    RuleDecision() : settings(std::make_unique<DeskSettings>(store)) {}

    // Reduces the decision to the rule's name, with nothing for "no rule". That is enough to tell
    // rules apart as long as a test gives its rules different names. The address is read by plain
    // QUrl here; the tolerant reading has its own table above.
    std::optional<QString> decide(const QString& address, bool focusActive) const {
        const auto rule = settings->matchingRule(QUrl(address), focusActive);
        return rule ? std::optional(rule->name) : std::nullopt;
    }

    // Must stay declared before settings. Members are built in order of declaration and destroyed
    // in reverse, so the store exists before the settings use it and outlives them.
    FakePreferences store;
    std::unique_ptr<DeskSettings> settings;
};

struct BuiltInCase {
    const char* scenario;
    QString address;
    // Whether a session is running. Without one, focus rules are passed over as if they were not
    // in the list.
    bool focusActive;
    // Goes into the settings rather than into the call, so the row also checks that the stored
    // setting reaches the decision.
    bool wholeSites;
    // Name of the built-in rule expected to win, or nothing if the page stays open. Renaming a
    // built-in rule means changing these rows as well.
    std::optional<QString> rule;
};

// Takes only the parameter half of GoogleTest's TestWithParam, because RuleDecision already
// derives from Test and a second copy of that base would make the class ambiguous.
class BuiltInDecision : public RuleDecision, public ::testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInDecision, AppliesTheRightBuiltInRule) {
    const auto& c = GetParam();
    // Set for every row, also when false, so the outcome does not depend on the default of the
    // setting.
    settings->setFocusWholeSites(c.wholeSites);
    EXPECT_EQ(decide(c.address, c.focusActive), c.rule) << c.address.toStdString();
}

const QString kShorts = "YouTube Shorts";
const QString kYouTubeHome = "YouTube home & Trending";

INSTANTIATE_TEST_SUITE_P(
    SiteRule, BuiltInDecision,
    ::testing::Values(BuiltInCase{.scenario = "ShortsOnMobileWhileGuarding",
                                  .address = "https://m.youtube.com/shorts/abc",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = kShorts},
                      BuiltInCase{.scenario = "ShortsDuringSession",
                                  .address = "https://m.youtube.com/shorts/abc",
                                  .focusActive = true,
                                  .wholeSites = true,
                                  .rule = kShorts},
                      BuiltInCase{.scenario = "PathIsLowercased",
                                  .address = "https://www.YouTube.com/SHORTS/abc",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = kShorts},
                      BuiltInCase{.scenario = "PathIsPercentDecoded",
                                  .address = "https://www.youtube.com/%73horts/abc",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = kShorts},
                      BuiltInCase{.scenario = "PortIsIgnored",
                                  .address = "https://www.youtube.com:8443/shorts",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = kShorts},
                      BuiltInCase{.scenario = "ReelsSecondPiece",
                                  .address = "https://www.instagram.com/reels/xyz",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = QString("Instagram Reels")},
                      BuiltInCase{.scenario = "TikTokAnyPage",
                                  .address = "https://www.tiktok.com/@cat",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = QString("TikTok")},
                      BuiltInCase{.scenario = "SpotlightIsOffByDefault",
                                  .address = "https://www.snapchat.com/spotlight",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "YouTubeHomeDuringSession",
                                  .address = "https://www.youtube.com/",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = kYouTubeHome},
                      BuiltInCase{.scenario = "YouTubeHomeWithQuery",
                                  .address = "https://www.youtube.com/?feature=ytca",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = kYouTubeHome},
                      BuiltInCase{.scenario = "YouTubeHomeNotWithoutSession",
                                  .address = "https://www.youtube.com/",
                                  .focusActive = false,
                                  .wholeSites = false,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "YouTubeVideoStaysOpen",
                                  .address = "https://www.youtube.com/watch?v=1",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "YouTubeVideoWholeSite",
                                  .address = "https://www.youtube.com/watch?v=1",
                                  .focusActive = true,
                                  .wholeSites = true,
                                  .rule = kYouTubeHome},
                      BuiltInCase{.scenario = "OtherSubdomainWholeSite",
                                  .address = "https://music.youtube.com/watch",
                                  .focusActive = true,
                                  .wholeSites = true,
                                  .rule = kYouTubeHome},
                      BuiltInCase{.scenario = "WholeSiteOnlyDuringSession",
                                  .address = "https://www.youtube.com/watch?v=1",
                                  .focusActive = false,
                                  .wholeSites = true,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "OldRedditFrontPage",
                                  .address = "https://old.reddit.com/",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = QString("Reddit front page")},
                      BuiltInCase{.scenario = "SubredditStaysOpen",
                                  .address = "https://www.reddit.com/r/cats",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "XHomeTimeline",
                                  .address = "https://x.com/home",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = QString("X timeline")},
                      BuiltInCase{.scenario = "XSinglePostStaysOpen",
                                  .address = "https://x.com/cat/status/1",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "TwitterHome",
                                  .address = "https://twitter.com/home",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = QString("X timeline")},
                      BuiltInCase{.scenario = "NetflixOffByDefault",
                                  .address = "https://www.netflix.com/browse",
                                  .focusActive = true,
                                  .wholeSites = false,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "TwitchOffByDefault",
                                  .address = "https://www.twitch.tv/",
                                  .focusActive = true,
                                  .wholeSites = true,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "FileAddress",
                                  .address = "file:///home/me/youtube.com/shorts",
                                  .focusActive = true,
                                  .wholeSites = true,
                                  .rule = std::nullopt},
                      BuiltInCase{.scenario = "BlankPage",
                                  .address = "about:blank",
                                  .focusActive = true,
                                  .wholeSites = true,
                                  .rule = std::nullopt}),
    [](const auto& info) { return label(info.param.scenario); });

TEST_F(RuleDecision, EarlierRuleWinsWhenTwoMatch) {
    // The narrow rule stands first on purpose. /a/b is covered by both, so position decides; /b is
    // covered by the second alone. With the order reversed the broad rule would win both times.
    // Neither closeness of match nor length of pattern plays a part.
    settings->setRules(
        {SiteRule::make("First", "example.com/a"), SiteRule::make("Second", "example.com")});
    EXPECT_EQ(decide("https://example.com/a/b", false), QString("First"));
    EXPECT_EQ(decide("https://example.com/b", false), QString("Second"));
}

TEST_F(RuleDecision, DisabledRuleNeverMatchesAndTheNextOneDoes) {
    // The broad rule is off and listed first. For /a it must not block the walk from reaching the
    // second rule, and for /b, which only the disabled rule covers, nothing may match.
    settings->setRules(
        {SiteRule::make("Off", "example.com", false), SiteRule::make("On", "example.com/a")});
    EXPECT_EQ(decide("https://example.com/a", true), QString("On"));
    EXPECT_EQ(decide("https://example.com/b", true), std::nullopt);
}

TEST_F(RuleDecision, FocusRuleOnlyDuringASession) {
    // The pattern covers the page in both calls, so the session flag alone makes the difference.
    settings->setRules({SiteRule::make("Focus", "example.com", true, RuleScope::Focus)});
    EXPECT_EQ(decide("https://example.com/", false), std::nullopt);
    EXPECT_EQ(decide("https://example.com/", true), QString("Focus"));
}

TEST_F(RuleDecision, WholeSitesNeverWidenAlwaysRules) {
    settings->setRules({SiteRule::make("Always", "example.com/$")});
    settings->setFocusWholeSites(true);
    // The session is on and whole sites are set, the one combination that widens focus rules. The
    // always rule for the exact home page must still leave /deep alone and go on covering the home
    // page itself.
    EXPECT_EQ(decide("https://example.com/deep", true), std::nullopt);
    EXPECT_EQ(decide("https://example.com/", true), QString("Always"));
}

TEST_F(RuleDecision, PatternIsLoweredAsAWholeSoSchemeAndDollarWorkInAnyCase) {
    settings->setRules({SiteRule::make("Shouty", "HTTPS://WWW.EXAMPLE.COM/A/$")});
    EXPECT_EQ(decide("https://example.com/a", false), QString("Shouty"));
    EXPECT_EQ(decide("https://example.com/a/b", false), std::nullopt);
}

TEST_F(RuleDecision, AHostWrittenInUnicodeMatchesTheAsciiFormBrowsersReport) {
    // The user may type the host with its umlaut, while a URL carries the ASCII form
    // xn--bcher-kva.de. The rule's host has to be converted before the two are compared; the path
    // after it is compared as usual, so /neu/liste is covered and /alt is not.
    settings->setRules({SiteRule::make("Books", QStringLiteral("b\u00fccher.de/neu"))});
    EXPECT_EQ(decide("https://xn--bcher-kva.de/neu/liste", false), QString("Books"));
    EXPECT_EQ(decide("https://www.xn--bcher-kva.de/neu", false), QString("Books"));
    EXPECT_EQ(decide("https://xn--bcher-kva.de/alt", false), std::nullopt);
}

TEST_F(RuleDecision, PatternOfOnlySeparatorsNeverMatches) {
    // Splitting this pattern gives no piece at all, so there is nothing to match with. The rule is
    // enabled and has the always scope, so neither of those can be the reason that it stays
    // silent.
    settings->setRules({SiteRule::make("Blank", " , ")});
    EXPECT_EQ(decide("https://example.com/", true), std::nullopt);
}

TEST_F(RuleDecision, EditsCountFromTheNextCall) {
    // No built-in rule names example.com, so the page is open until the new rule is added. This
    // first call also makes the settings decide once with the old list, before it is replaced.
    EXPECT_EQ(decide("https://example.com/", false), std::nullopt);
    // A copy of the list. Changing it has no effect on the decision until it is handed back
    // through setRules(), which is why the flag below is followed by another call.
    auto rules = settings->rules();
    rules.push_back(SiteRule::make("Added", "example.com"));
    settings->setRules(rules);
    EXPECT_EQ(decide("https://example.com/", false), QString("Added"));
    // Only one flag changes; the id, name and pattern stay the same. That must still count as a
    // new list, or the rule would go on matching.
    rules.last().enabled = false;
    settings->setRules(rules);
    EXPECT_EQ(decide("https://example.com/", false), std::nullopt);
}

TEST_F(RuleDecision, WholeSiteSettingCountsFromTheNextCall) {
    // The rule list is set once and only the setting changes after it, on and then off. A decision
    // that keeps a prepared form of the rules must therefore not keep the answer to the whole-site
    // question in it.
    settings->setRules({SiteRule::make("Feed", "example.com/$", true, RuleScope::Focus)});
    EXPECT_EQ(decide("https://example.com/deep", true), std::nullopt);
    settings->setFocusWholeSites(true);
    EXPECT_EQ(decide("https://example.com/deep", true), QString("Feed"));
    settings->setFocusWholeSites(false);
    EXPECT_EQ(decide("https://example.com/deep", true), std::nullopt);
}

TEST_F(RuleDecision, AListenerOfTheNewListDecidesWithIt) {
    // Stays empty if the signal is never sent, so the final check covers both that it came and
    // what the listener saw.
    std::optional<QString> seen;
    // Connected without a receiver object, so the lambda runs directly inside setRules(), before
    // that call returns. The new list has to be in force by the time the signal goes out; sent
    // earlier, the listener would decide with the built-in rules and find nothing for example.com.
    QObject::connect(settings.get(), &DeskSettings::rulesChanged,
                     [&] { seen = decide("https://example.com/", false); });
    settings->setRules({SiteRule::make("Added", "example.com")});
    EXPECT_EQ(seen, QString("Added"));
}

TEST_F(RuleDecision, ReturnsTheWholeRule) {
    const auto rule = settings->matchingRule(QUrl("https://www.youtube.com/"), true);
    ASSERT_TRUE(rule);
    // Compares every field, the id included. That works because the built-in rules keep the same
    // ids for the length of one run, so a list fetched now equals the one the settings started
    // with.
    EXPECT_EQ(*rule, SiteRule::feedDefaults().at(0));
}

// The guard's form of the decision: a focus rule the user let through for this session gives
// way to the first always rule on the page, and to nothing else.
TEST_F(RuleDecision, ALetThroughFocusRuleGivesWayOnlyToAnAlwaysRule) {
    // Five rules in a fixed order: two focus rules that both cover the home page, then the always
    // rules. A1 and A3 cover different pages, and A2 would cover everything on a.com but is off.
    // If the second walk did not skip disabled rules, A2 would win in several rows.
    const SiteRule f1 = SiteRule::make("F1", "a.com/$ a.com/feed", true, RuleScope::Focus);
    const SiteRule f2 = SiteRule::make("F2", "a.com/$ a.com/deep", true, RuleScope::Focus);
    const SiteRule a1 = SiteRule::make("A1", "a.com/feed");
    const SiteRule a2 = SiteRule::make("A2", "a.com", false);
    const SiteRule a3 = SiteRule::make("A3", "a.com/$");
    settings->setRules({f1, f2, a1, a2, a3});

    struct Row {
        const char* scenario;
        const char* address;
        // The member defaults describe the common case: session running, nothing let through, no
        // widening, no rule expected. A row names only the fields in which it departs from that.
        bool session = true;
        QList<QUuid> letThrough;
        bool wholeSites = false;
        std::optional<QString> expected;
    };
    // Second row, step by step: on the home page F1 is the first match and is let through. F2
    // covers the page too but is not consulted; the search goes on among always rules only, where
    // A1 wants /feed, A2 is off, and A3 matches. With whole sites, F1 widens to cover /deep and is
    // let through; A3 is not widened, so nothing remains. Letting through F2 does not help against
    // F1, because only the id of the first match is looked up.
    const Row rows[] = {
        {.scenario = "nothing let through", .address = "https://a.com/", .expected = "F1"},
        {.scenario = "a later focus rule is never looked at, a later always rule is",
         .address = "https://a.com/",
         .letThrough = {f1.id},
         .expected = "A3"},
        {.scenario = "the first always rule that matches",
         .address = "https://www.a.com/feed/x",
         .letThrough = {f1.id},
         .expected = "A1"},
        {.scenario = "no session: only always rules",
         .address = "https://a.com/feed",
         .session = false,
         .letThrough = {f1.id},
         .expected = "A1"},
        {.scenario = "another rule let through",
         .address = "https://a.com/",
         .letThrough = {f2.id},
         .expected = "F1"},
        {.scenario = "a later focus rule that is not let through",
         .address = "https://a.com/deep",
         .letThrough = {f1.id},
         .expected = "F2"},
        {.scenario = "no always rule after it, the disabled one skipped",
         .address = "https://a.com/deep",
         .letThrough = {f2.id},
         .expected = std::nullopt},
        {.scenario = "whole sites widen the focus rule but not the always rules",
         .address = "https://a.com/deep",
         .letThrough = {f1.id, f2.id},
         .wholeSites = true,
         .expected = std::nullopt},
        {.scenario = "no host",
         .address = "about:blank",
         .letThrough = {f1.id},
         .expected = std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        // The rows share one settings object, so the switch is set for each of them; otherwise the
        // whole-sites row would leave it on for the next.
        settings->setFocusWholeSites(row.wholeSites);
        const QSet<QUuid> letThrough(row.letThrough.begin(), row.letThrough.end());
        // The set is passed with the call and not stored, so what was let through in one row does
        // not carry over. The extra comparison below ties the two forms together: an empty set
        // must give the same whole rule as leaving it out.
        const auto rule =
            settings->matchingRule(QUrl(QString::fromLatin1(row.address)), row.session, letThrough);
        EXPECT_EQ(rule ? std::optional(rule->name) : std::nullopt, row.expected);
        // Without rules let through it is the plain decision.
        EXPECT_EQ(settings->matchingRule(QUrl(QString::fromLatin1(row.address)), row.session, {}),
                  settings->matchingRule(QUrl(QString::fromLatin1(row.address)), row.session));
    }
}

// ---- the stored form ---------------------------------------------------------------------

QByteArray listOf(const QJsonObject& object) {
    // Wraps one object in an array, since the reader takes lists only and refuses a bare object.
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

// Just the two required keys. Tables add or remove one key from this, so a row that does not read
// can only be down to that key.
QJsonObject minimal() {
    return QJsonObject{{"name", "Example"}, {"pattern", "example.com"}};
}

// Takes the object by value and returns the changed copy, so calls do not affect each other. An
// undefined value stands for an absent key, which the reader treats differently from null in no
// optional field, but which has to be tested apart from it.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

// Upper case is the form the writer uses. Rows lower it, cut it or change single characters to
// probe what the reader accepts.
const QString kUpperId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

struct ReadCase {
    const char* scenario;
    QJsonObject object;
    // False means the rule is left out and reported, not that the list as a whole fails to read.
    bool reads;
};

class ReadRuleCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRuleCase, ReadsARuleOrLeavesItOutAndKeepsTheOthers) {
    const auto& c = GetParam();
    QStringList problems;
    const auto alone = decodeRules(listOf(c.object), &problems);
    // The list reads even if its only rule is bad. A missing result is kept for input that is no
    // JSON array.
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->size(), c.reads ? 1 : 0);
    // One message for each rule left out, and none for a rule that read, so unknown keys and null
    // options must not be reported.
    EXPECT_EQ(problems.size(), c.reads ? 0 : 1);
    // One bad rule costs that rule only; the problem names it by its place.
    const QByteArray three =
        QJsonDocument(QJsonArray{minimal(), c.object, minimal()}).toJson(QJsonDocument::Compact);
    // Emptied so that the counts below belong to the second call alone.
    problems.clear();
    const auto list = decodeRules(three, &problems);
    ASSERT_TRUE(list);
    // The object under test sits in the middle. Its neighbours must survive on both sides, which
    // shows that reading goes on after a bad rule and does not stop there.
    EXPECT_EQ(list->size(), c.reads ? 3 : 2);
    EXPECT_EQ(list->first().name, "Example");
    EXPECT_EQ(list->last().name, "Example");
    if (!c.reads) {
        // Has to be an ASSERT, as first() on an empty list is not allowed. Places are counted from
        // one for the reader of the message: the object at index 1 is "rule 2".
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().startsWith("rule 2 ")) << problems.first().toStdString();
    }
}

// Types are not converted: the text "true" and the number 1 are no switch, and 5 is no name. Null
// counts as absent, which is fine for id, enabled, scope and detail but loses the rule for name.
// Empty texts are texts and read. An id needs its hyphens in the right places: the row with the
// moved hyphen has the right length and only hex digits, but nine of them before the first hyphen
// instead of eight. Scope texts are compared with their case.
INSTANTIATE_TEST_SUITE_P(
    SiteRule, ReadRuleCase,
    ::testing::Values(
        ReadCase{.scenario = "Minimal", .object = minimal(), .reads = true},
        ReadCase{
            .scenario = "UpperCaseId", .object = with(minimal(), "id", kUpperId), .reads = true},
        ReadCase{.scenario = "LowerCaseId",
                 .object = with(minimal(), "id", kUpperId.toLower()),
                 .reads = true},
        ReadCase{
            .scenario = "NullId", .object = with(minimal(), "id", QJsonValue::Null), .reads = true},
        ReadCase{.scenario = "UnknownKeysIgnored",
                 .object = with(minimal(), "colour", "blue"),
                 .reads = true},
        ReadCase{.scenario = "NullEnabled",
                 .object = with(minimal(), "enabled", QJsonValue::Null),
                 .reads = true},
        ReadCase{.scenario = "NullScope",
                 .object = with(minimal(), "scope", QJsonValue::Null),
                 .reads = true},
        ReadCase{.scenario = "NullDetail",
                 .object = with(minimal(), "detail", QJsonValue::Null),
                 .reads = true},
        ReadCase{.scenario = "EmptyTexts",
                 .object = QJsonObject{{"name", ""}, {"pattern", ""}},
                 .reads = true},
        ReadCase{.scenario = "BracedId",
                 .object = with(minimal(), "id", "{" + kUpperId + "}"),
                 .reads = false},
        ReadCase{.scenario = "IdWithoutHyphens",
                 .object = with(minimal(), "id", QString(kUpperId).remove('-')),
                 .reads = false},
        ReadCase{.scenario = "IdOneShort",
                 .object = with(minimal(), "id", kUpperId.left(35)),
                 .reads = false},
        ReadCase{.scenario = "IdWithNonHexDigit",
                 .object = with(minimal(), "id", QString(kUpperId).replace(0, 1, "G")),
                 .reads = false},
        ReadCase{.scenario = "IdHyphenMoved",
                 .object = with(minimal(), "id", "0F8FAD5BD-9CB-469F-A165-70867728950E"),
                 .reads = false},
        ReadCase{.scenario = "IdNotText", .object = with(minimal(), "id", 5), .reads = false},
        ReadCase{.scenario = "NameMissing",
                 .object = with(minimal(), "name", QJsonValue::Undefined),
                 .reads = false},
        ReadCase{.scenario = "NameNull",
                 .object = with(minimal(), "name", QJsonValue::Null),
                 .reads = false},
        ReadCase{.scenario = "NameNotText", .object = with(minimal(), "name", 5), .reads = false},
        ReadCase{.scenario = "PatternMissing",
                 .object = with(minimal(), "pattern", QJsonValue::Undefined),
                 .reads = false},
        ReadCase{.scenario = "PatternNotText",
                 .object = with(minimal(), "pattern", QJsonArray{"a.com"}),
                 .reads = false},
        ReadCase{.scenario = "EnabledAsText",
                 .object = with(minimal(), "enabled", "true"),
                 .reads = false},
        ReadCase{
            .scenario = "EnabledAsNumber", .object = with(minimal(), "enabled", 1), .reads = false},
        ReadCase{.scenario = "ScopeOtherText",
                 .object = with(minimal(), "scope", "sometimes"),
                 .reads = false},
        ReadCase{.scenario = "ScopeCapitalised",
                 .object = with(minimal(), "scope", "Focus"),
                 .reads = false},
        ReadCase{.scenario = "ScopeNotText", .object = with(minimal(), "scope", 1), .reads = false},
        ReadCase{.scenario = "DetailNotText",
                 .object = with(minimal(), "detail", false),
                 .reads = false}),
    [](const auto& info) { return label(info.param.scenario); });

TEST(SiteRuleJson, AbsentKeysTakeTheirDefaults) {
    // The two objects leave out detail in both possible ways, as null and as a missing key.
    const auto rules = decodeRules(R"([{"name":"A","pattern":"a.com","detail":null},
                                       {"name":"B","pattern":"b.com"}])");
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 2);
    const SiteRule& a = rules->at(0);
    EXPECT_FALSE(a.id.isNull());
    // Each rule without an id gets its own. A shared one would let a lookup by id, such as the set
    // of rules let through, hit both.
    EXPECT_NE(a.id, rules->at(1).id);
    // Enabled and always are the defaults, so a rule that gives only name and pattern takes effect
    // at once, with or without a session.
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.scope, RuleScope::Always);
    EXPECT_EQ(a.detail, std::nullopt);
}

TEST(SiteRuleJson, ReadsEveryField) {
    // Every optional field is given a value other than its default, so a field that was skipped
    // would show. The text is written in the indented form, which also checks that line breaks
    // between the values do no harm.
    const auto rules = decodeRules(QJsonDocument(QJsonArray{QJsonObject{
                                                     {"id", kUpperId.toLower()},
                                                     {"name", "Feed"},
                                                     {"pattern", "a.com/$ b.com"},
                                                     {"enabled", false},
                                                     {"scope", "focus"},
                                                     {"detail", "Profiles stay open"},
                                                 }})
                                       .toJson());
    ASSERT_TRUE(rules);
    // The id was stored in lower case and is compared with one made from upper case. They are
    // equal because a QUuid holds the number, not its spelling.
    EXPECT_EQ(rules->at(0), (SiteRule{QUuid::fromString(kUpperId), "Feed", "a.com/$ b.com", false,
                                      RuleScope::Focus, QString("Profiles stay open")}));
}

TEST(SiteRuleJson, ListThatIsNotAnArrayDoesNotReadAndElementsThatAreNoRulesAreLeftOut) {
    // Input that is damaged or no array gives no list at all, which a caller can tell apart from
    // an empty list. That includes a valid array followed by other text: the rule in it must not
    // be taken as a full reading.
    for (const QByteArray& json :
         {QByteArray("{}"), QByteArray(R"({"name":"A","pattern":"a.com"})"), QByteArray("["),
          QByteArray(""), QByteArray("null"), QByteArray(R"([{"name":"A","pattern":"a.com"}] x)")})
        EXPECT_FALSE(decodeRules(json)) << json.toStdString();
    // These are arrays, so they read. Numbers, texts, null and nested arrays are dropped as
    // elements, and the result is a list with nothing in it.
    for (const QByteArray& json : {QByteArray("[1]"), QByteArray(R"(["a.com"])"),
                                   QByteArray("[null]"), QByteArray("[[]]"), QByteArray("[]")})
        EXPECT_EQ(decodeRules(json), QList<SiteRule>{}) << json.toStdString();
}

struct LimitCase {
    const char* scenario;
    QString name;
    QString pattern;
    // Left out of the rows about name and pattern; it is then absent and must stay so rather than
    // turn into an empty text.
    std::optional<QString> detail;
    QString expectedName;
    QString expectedPattern;
    std::optional<QString> expectedDetail;
};

// Gives times pieces with one separator fewer between them and none at the end, which the length
// sums below count on.
QString repeated(const QString& piece, qsizetype times, const QString& separator = " ") {
    QStringList pieces;
    for (qsizetype i = 0; i < times; ++i)
        pieces << piece;
    return pieces.join(separator);
}

// A stored rule never holds more than the limits, whatever the file says. Its pattern keeps
// only the whole pieces that fit: a piece cut short could cover more than the one given.
TEST(SiteRuleLimits, LongRulesAreCutToWhatTheModelHolds) {
    const QString host = "a.example/shorts"; // 16 characters
    // Whole pieces that fit, with the separators between them.
    const qsizetype fits = (SiteRule::kMaxPatternLength + 1) / 17;
    // The separator here has four characters, so n pieces take 20n - 4. The same reckoning gives
    // the limit plus four, divided by 20: for 100 that would be 5 pieces in 96 characters, with
    // 116 needed for a sixth.
    const qsizetype fitsWithCommas = (SiteRule::kMaxPatternLength + 4) / 20;
    // One visible character but two UTF-16 units. Put after a name one unit short of the limit,
    // its first half would fit and its second would not, so both have to go, leaving the name one
    // short.
    const QString cat = QString::fromUtf8("\xF0\x9F\x90\xB1"); // a surrogate pair
    // Names and details are cut at a character; patterns are cut at a piece. The last row is the
    // sharp case: a single piece beyond the limit leaves an empty pattern, which matches nothing,
    // instead of a shortened path. In the row with commas, the separators between the pieces that
    // stay are kept as written, so the cut is a prefix of the original and not a rebuilt text.
    const LimitCase cases[] = {
        {.scenario = "at the limits",
         .name = QString(SiteRule::kMaxNameLength, u'n'),
         .pattern = QString(SiteRule::kMaxPatternLength, u'p'),
         .detail = QString(SiteRule::kMaxDetailLength, u'd'),
         .expectedName = QString(SiteRule::kMaxNameLength, u'n'),
         .expectedPattern = QString(SiteRule::kMaxPatternLength, u'p'),
         .expectedDetail = QString(SiteRule::kMaxDetailLength, u'd')},
        {.scenario = "a name of ten million",
         .name = QString(10'000'000, u'n'),
         .pattern = "a.example",
         .expectedName = QString(SiteRule::kMaxNameLength, u'n'),
         .expectedPattern = "a.example"},
        {.scenario = "a name that would end in half a character",
         .name = QString(SiteRule::kMaxNameLength - 1, u'n') + cat,
         .pattern = "a.example",
         .expectedName = QString(SiteRule::kMaxNameLength - 1, u'n'),
         .expectedPattern = "a.example"},
        {.scenario = "a long detail",
         .name = "A",
         .pattern = "a.example",
         .detail = QString(SiteRule::kMaxDetailLength * 2, u'd'),
         .expectedName = "A",
         .expectedPattern = "a.example",
         .expectedDetail = QString(SiteRule::kMaxDetailLength, u'd')},
        {.scenario = "many pieces: the last that do not fit whole go",
         .name = "A",
         .pattern = repeated(host, fits + 10),
         .expectedName = "A",
         .expectedPattern = repeated(host, fits)},
        {.scenario = "pieces cut by commas and runs of spaces",
         .name = "A",
         .pattern = repeated(host, fits + 10, " ,  "),
         .expectedName = "A",
         .expectedPattern = repeated(host, fitsWithCommas, " ,  ")},
        {.scenario = "one piece longer than the limit",
         .name = "A",
         .pattern = "a.example/" + QString(SiteRule::kMaxPatternLength, u'x'),
         .expectedName = "A",
         .expectedPattern = ""},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Disabled and of focus scope, both different from the defaults, so the checks below would
        // notice if cutting rebuilt the rule from name and pattern alone.
        const SiteRule given{QUuid::createUuid(), c.name,  c.pattern, false,
                             RuleScope::Focus,    c.detail};
        const SiteRule cut = given.withinLimits();
        // The two methods must agree: whatever withinLimits() returns has to pass
        // isWithinLimits(), or a cut rule would be reported as too long again when it is next
        // read.
        EXPECT_TRUE(cut.isWithinLimits());
        EXPECT_EQ(cut.name, c.expectedName);
        EXPECT_EQ(cut.pattern, c.expectedPattern);
        EXPECT_EQ(cut.detail, c.expectedDetail);
        EXPECT_EQ(cut.id, given.id);
        EXPECT_FALSE(cut.enabled);
        EXPECT_EQ(cut.scope, RuleScope::Focus);
        // What the stored list gives back is the same.
        QStringList problems;
        // The uncut rule is written, so the limits are applied by the reader. It must arrive at
        // the same rule as withinLimits(), id included.
        const auto read = decodeRules(*encodeRules({given}), &problems);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, QList<SiteRule>{cut});
        // A rule that had to be cut is kept but reported once, however many of its fields were too
        // long. The row that sits exactly at the limits must cause no message.
        EXPECT_EQ(problems.size(), given.isWithinLimits() ? 0 : 1);
    }
}

TEST(SiteRuleLimits, AStoredListKeepsItsFirstRulesUpToTheLimit) {
    QList<SiteRule> rules;
    // Five more than a list may hold. The names are the indexes, so the rules kept can be seen to
    // be the first ones.
    for (qsizetype i = 0; i < SiteRule::kMaxRules + 5; ++i)
        rules << SiteRule::make(QString::number(i), "a.example");
    QStringList problems;
    const auto read = decodeRules(*encodeRules(rules), &problems);
    ASSERT_TRUE(read);
    // The end of the list is dropped, not the beginning. As the earlier rule wins in a decision,
    // this keeps the rules that come first in the order.
    EXPECT_EQ(*read, rules.first(SiteRule::kMaxRules));
    // One message for the whole surplus, not one for each of the five rules beyond the limit.
    EXPECT_EQ(problems.size(), 1);
}

TEST(SiteRuleJson, WritesUpperCaseIdAndLeavesOutAnAbsentDetail) {
    // Built from the lower-case spelling, while the output is expected in upper case: the writer
    // sets the form and does not pass on what was read.
    const SiteRule plain{
        QUuid::fromString(kUpperId.toLower()), "A", "a.com", true, RuleScope::Always, std::nullopt};
    // An empty detail next to the absent one above. The two are different values and must be told
    // apart in the stored form.
    const SiteRule noted{
        QUuid::fromString(kUpperId), "B", "b.com", false, RuleScope::Focus, QString("")};
    const auto json = encodeRules({plain, noted});
    ASSERT_TRUE(json);
    const QJsonArray array = QJsonDocument::fromJson(*json).array();
    ASSERT_EQ(array.size(), 2);
    // Compares the whole object, so an additional key would fail as well. This is how the missing
    // detail is shown to be left out and not written as null.
    EXPECT_EQ(array[0].toObject(), (QJsonObject{{"id", kUpperId},
                                                {"name", "A"},
                                                {"pattern", "a.com"},
                                                {"enabled", true},
                                                {"scope", "always"}}));
    // The empty detail is written, and false is written too: the writer does not drop values for
    // being empty or off.
    EXPECT_EQ(array[1].toObject(), (QJsonObject{{"id", kUpperId},
                                                {"name", "B"},
                                                {"pattern", "b.com"},
                                                {"enabled", false},
                                                {"scope", "focus"},
                                                {"detail", ""}}));
    // The stored form is compact and takes one line.
    EXPECT_FALSE(json->contains('\n'));
    // Both rules carry the same id and both come back, so reading does not remove duplicates or
    // give the second one a new id.
    EXPECT_EQ(decodeRules(*json), (QList<SiteRule>{plain, noted}));
}

TEST(SiteRuleJson, DefaultRulesSurviveARoundTrip) {
    const auto json = encodeRules(SiteRule::defaultRules());
    ASSERT_TRUE(json);
    // The whole list is compared, ids included, so the built-in rules must also lie within the
    // limits; otherwise reading would cut them.
    EXPECT_EQ(decodeRules(*json), SiteRule::defaultRules());
}

// ---- values ------------------------------------------------------------------------------

TEST(SiteRuleValue, EveryFieldTakesPartInEqualityAndEqualRulesHashEqually) {
    // Starts with the detail absent, so that the change to an empty text below counts as a
    // difference of its own.
    const SiteRule base{QUuid::fromString(kUpperId), "A",         "a.com", true,
                        RuleScope::Always,           std::nullopt};
    SiteRule copy = base;
    EXPECT_EQ(copy, base);
    // A seed other than the default is used in this check, so equal rules must hash alike under it
    // too, as hash containers in Qt choose their own seed.
    EXPECT_EQ(qHash(copy, 7), qHash(base, 7));

    // One change for each of the six fields. A field added to SiteRule needs an entry here, or
    // nothing would show that equality and hash take it in.
    const QList<std::function<void(SiteRule&)>> changes{
        [](SiteRule& r) { r.id = QUuid::createUuid(); },
        [](SiteRule& r) { r.name = "B"; },
        [](SiteRule& r) { r.pattern = "b.com"; },
        [](SiteRule& r) { r.enabled = false; },
        [](SiteRule& r) { r.scope = RuleScope::Focus; },
        [](SiteRule& r) { r.detail = QString(""); },
    };
    // Holds the hash of the unchanged rule from the start, so a change that leaves the hash as it
    // was adds nothing and makes the final count too small: six changes must give seven values.
    QSet<size_t> hashes{qHash(base)};
    for (const auto& change : changes) {
        // A new copy of the base each time, so the compared rules differ in one field and not in
        // all the fields changed so far.
        SiteRule other = base;
        change(other);
        EXPECT_NE(other, base);
        hashes.insert(qHash(other));
    }
    // Not required, but a hash that ignored a field would collide here.
    EXPECT_EQ(hashes.size(), changes.size() + 1);
}

TEST(SiteRuleValue, ScopesHaveTheirStoredTexts) {
    // These texts are what stored lists contain. Changing one would make rules in existing lists
    // unreadable, because an unknown scope text loses the rule.
    EXPECT_EQ(scopeText(RuleScope::Always), "always");
    EXPECT_EQ(scopeText(RuleScope::Focus), "focus");
    EXPECT_EQ(scopeFromText("focus"), RuleScope::Focus);
    // Reading a scope is strict about case, unlike patterns, which are lowered. The answer is an
    // absent value and not a fallback to the default.
    EXPECT_EQ(scopeFromText("FOCUS"), std::nullopt);
    EXPECT_EQ(allRuleScopes[0], RuleScope::Always);
}

// ---- built-ins ---------------------------------------------------------------------------

struct Expected {
    // Has the fields of a rule except the id. Ids are made at run time and cannot be written down
    // here; a test further on checks them.
    QString name;
    QString pattern;
    bool enabled;
    RuleScope scope;
    std::optional<QString> detail;
};

void expectRules(const QList<SiteRule>& rules, const QList<Expected>& expected) {
    // An ASSERT, because the loop uses one index for both lists. It leaves only this function, so
    // a caller must not rely on it to end the test.
    ASSERT_EQ(rules.size(), expected.size());
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const auto& r = rules[i];
        const auto& e = expected[i];
        // The index is added to each message, as all rows go through the same lines and would
        // otherwise look alike on failure.
        EXPECT_EQ(r.name, e.name) << i;
        EXPECT_EQ(r.pattern, e.pattern) << i;
        EXPECT_EQ(r.enabled, e.enabled) << i;
        EXPECT_EQ(r.scope, e.scope) << i;
        EXPECT_EQ(r.detail, e.detail) << i;
    }
}

TEST(SiteRuleBuiltIns, ShortVideoRules) {
    const auto always = RuleScope::Always;
    // The order counts as much as the content: the migration test picks the second and fourth rule
    // by position, and in a decision the earlier rule wins. Two rules name both the singular and
    // the plural path because one does not cover the other: /reels continues /reel without a
    // slash.
    expectRules(SiteRule::shortVideoDefaults(),
                {
                    {.name = "YouTube Shorts",
                     .pattern = "youtube.com/shorts",
                     .enabled = true,
                     .scope = always,
                     .detail = std::nullopt},
                    {.name = "Instagram Reels",
                     .pattern = "instagram.com/reel instagram.com/reels",
                     .enabled = true,
                     .scope = always,
                     .detail = std::nullopt},
                    {.name = "TikTok",
                     .pattern = "tiktok.com",
                     .enabled = true,
                     .scope = always,
                     .detail = std::nullopt},
                    {.name = "Facebook Reels",
                     .pattern = "facebook.com/reel facebook.com/reels",
                     .enabled = true,
                     .scope = always,
                     .detail = std::nullopt},
                    {.name = "Snapchat Spotlight",
                     .pattern = "snapchat.com/spotlight",
                     .enabled = false,
                     .scope = always,
                     .detail = std::nullopt},
                });
}

TEST(SiteRuleBuiltIns, FeedRules) {
    const auto focus = RuleScope::Focus;
    expectRules(
        SiteRule::feedDefaults(),
        {
            {.name = "YouTube home & Trending",
             .pattern = "youtube.com/$ youtube.com/feed/trending youtube.com/feed/explore",
             .enabled = true,
             .scope = focus,
             .detail = QString("Videos you open still play")},
            {.name = "Instagram feed & Explore",
             .pattern = "instagram.com/$ instagram.com/explore",
             .enabled = true,
             .scope = focus,
             .detail = QString("DMs and profiles stay open")},
            {.name = "X timeline",
             .pattern = "x.com/home x.com/explore twitter.com/home",
             .enabled = true,
             .scope = focus,
             .detail = QString("Single posts and profiles stay open")},
            {.name = "Reddit front page",
             .pattern = "reddit.com/$ old.reddit.com/$ reddit.com/r/all reddit.com/r/popular",
             .enabled = true,
             .scope = focus,
             .detail = QString("Subreddits and threads stay open")},
            {.name = "Facebook feed",
             .pattern = "facebook.com/$ facebook.com/watch",
             .enabled = true,
             .scope = focus,
             .detail = QString("Messenger and groups stay open")},
            {.name = "Netflix",
             .pattern = "netflix.com",
             .enabled = false,
             .scope = focus,
             .detail = std::nullopt},
            {.name = "Twitch",
             .pattern = "twitch.tv",
             .enabled = false,
             .scope = focus,
             .detail = std::nullopt},
        });
}

TEST(SiteRuleBuiltIns, SameTwelveIdsEveryTimeInOneRun) {
    const QList<SiteRule> first = SiteRule::defaultRules();
    const QList<SiteRule> second = SiteRule::defaultRules();
    ASSERT_EQ(first.size(), 12);
    // Two separate calls give equal lists, ids included. Code that compares a rule with its
    // built-in original depends on this; with new ids at each call no such comparison could
    // succeed.
    EXPECT_EQ(first, second);
    // Five short-video rules come first and seven feed rules after them, twelve in all. The order
    // has an effect when whole sites are on, as a Shorts page is then covered by a rule from each
    // group.
    EXPECT_EQ(first, SiteRule::shortVideoDefaults() + SiteRule::feedDefaults());
    QSet<QUuid> ids;
    for (const auto& r : first) {
        EXPECT_FALSE(r.id.isNull());
        ids.insert(r.id);
    }
    // A set drops duplicates, so twelve entries mean that no two built-in rules share an id.
    // Letting one through can then not let through another.
    EXPECT_EQ(ids.size(), 12);
}

TEST(SiteRuleBuiltIns, MigrationTables) {
    EXPECT_EQ(SiteRule::legacyFeedHosts(), (QSet<QString>{"youtube.com", "instagram.com", "x.com",
                                                          "reddit.com", "facebook.com"}));
    const auto& up = patternUpgrades();
    // Maps an old built-in pattern to its present text. The number is fixed here so that an added
    // entry also gets its own check below.
    EXPECT_EQ(up.size(), 3);
    // Each upgrade lands on the pattern of a built-in rule.
    EXPECT_EQ(up.value("instagram.com/reel"), SiteRule::shortVideoDefaults().at(1).pattern);
    // value() gives an empty text for a key that is not there, so a missing entry fails the
    // comparison. The position must point at the matching built-in rule, which the tables above
    // fix.
    EXPECT_EQ(up.value("facebook.com/reel"), SiteRule::shortVideoDefaults().at(3).pattern);
    // The key has to be the complete old pattern, pieces and order alike, not one piece of it. The
    // new text differs by the added old.reddit.com/$.
    EXPECT_EQ(up.value("reddit.com/$ reddit.com/r/all reddit.com/r/popular"),
              SiteRule::feedDefaults().at(3).pattern);
}

TEST(SiteRuleBuiltIns, MadeRulesGetFreshIds) {
    // Same name and same pattern, yet two rules. The id alone tells them apart, which is what lets
    // a user have duplicates and let through only one of them.
    EXPECT_NE(SiteRule::make("A", "a.com").id, SiteRule::make("A", "a.com").id);
}
} // namespace
