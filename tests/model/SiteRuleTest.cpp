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
std::string label(const char* scenario) {
    return std::string(scenario);
}

// ---- one piece ---------------------------------------------------------------------------

struct PieceCase {
    const char* scenario;
    QString piece;
    QString host;
    QString path;
    bool wholeSite;
    bool matches;
};

class PatternMatchesCase : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PatternMatchesCase, DecidesOnePiece) {
    const auto& c = GetParam();
    EXPECT_EQ(patternMatches(c.piece, c.host, c.path, c.wholeSite), c.matches)
        << c.piece.toStdString() << " | " << c.host.toStdString() << " | " << c.path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SiteRule, PatternMatchesCase,
    ::testing::Values(
        // A path piece covers the path and everything below it, on the host and subdomains.
        PieceCase{"ShortsOnWww", "youtube.com/shorts", "www.youtube.com", "/shorts/abc", false,
                  true},
        PieceCase{"ShortsOnMobile", "youtube.com/shorts", "m.youtube.com", "/shorts", false, true},
        PieceCase{"ShortsIsNotAPrefixOfShortsfeed", "youtube.com/shorts", "youtube.com",
                  "/shortsfeed", false, false},
        PieceCase{"ShortsNotOnRoot", "youtube.com/shorts", "youtube.com", "/", false, false},
        PieceCase{"ShortsNotOnEmptyPath", "youtube.com/shorts", "youtube.com", "", false, false},
        // "$" asks for exactly one page, on the bare host and its www. and m. forms only.
        PieceCase{"HomeOnWww", "youtube.com/$", "www.youtube.com", "/", false, true},
        PieceCase{"HomeWithEmptyPath", "youtube.com/$", "youtube.com", "", false, true},
        PieceCase{"HomeOnMobile", "youtube.com/$", "m.youtube.com", "/", false, true},
        PieceCase{"HomeNotOnOtherSubdomain", "youtube.com/$", "music.youtube.com", "/", false,
                  false},
        PieceCase{"HomeNotBelowRoot", "youtube.com/$", "youtube.com", "/watch", false, false},
        PieceCase{"HomeWholeSiteCoversSubdomainPages", "youtube.com/$", "music.youtube.com",
                  "/watch", true, true},
        PieceCase{"OldRedditHomeOwnPiece", "old.reddit.com/$", "old.reddit.com", "/", false, true},
        PieceCase{"RedditHomeNotOnOldHost", "reddit.com/$", "old.reddit.com", "/", false, false},
        PieceCase{"WwwHomePieceOnBareHost", "www.youtube.com/$", "youtube.com", "/", false, true},
        PieceCase{"DollarWithoutSlashIsHome", "youtube.com$", "youtube.com", "/", false, true},
        PieceCase{"DollarWithoutSlashNotBelow", "youtube.com$", "youtube.com", "/watch", false,
                  false},
        PieceCase{"FeedPageExact", "youtube.com/feed/$", "youtube.com", "/feed", false, true},
        PieceCase{"FeedPageTrailingSlash", "youtube.com/feed/$", "youtube.com", "/feed/", false,
                  true},
        PieceCase{"FeedPageNothingBelow", "youtube.com/feed/$", "youtube.com", "/feed/x", false,
                  false},
        PieceCase{"FeedPageNotRoot", "youtube.com/feed/$", "youtube.com", "/", false, false},
        // A bare domain covers every page of it and of its subdomains, and nothing else.
        PieceCase{"DomainEveryPage", "tiktok.com", "tiktok.com", "/@cat/video/1", false, true},
        PieceCase{"DomainDeepSubdomain", "tiktok.com", "a.b.tiktok.com", "/", false, true},
        PieceCase{"DomainNotLettersInFront", "tiktok.com", "nottiktok.com", "/", false, false},
        PieceCase{"DomainNotAsPrefix", "tiktok.com", "tiktok.com.example.net", "/", false, false},
        PieceCase{"WholeSiteDoesNotWidenHosts", "tiktok.com", "nottiktok.com", "/", true, false},
        PieceCase{"SlashAfterDomainIsWholeDomain", "tiktok.com/", "www.tiktok.com", "/x", false,
                  true},
        // Paths match at "/" boundaries only.
        PieceCase{"HomeExact", "x.com/home", "x.com", "/home", false, true},
        PieceCase{"HomeTrailingSlash", "x.com/home", "x.com", "/home/", false, true},
        PieceCase{"HomeBelow", "x.com/home", "x.com", "/home/x", false, true},
        PieceCase{"HomeNotHomepage", "x.com/home", "x.com", "/homepage", false, false},
        // Spellings of the same piece.
        PieceCase{"WwwPieceOnBareHost", "www.x.com/a", "x.com", "/a", false, true},
        PieceCase{"WwwPieceOnSubdomain", "www.x.com/a", "m.x.com", "/a/b", false, true},
        PieceCase{"TrailingSlashPiece", "x.com/a/", "x.com", "/a", false, true},
        PieceCase{"TrailingSlashPieceNotPrefix", "x.com/a/", "x.com", "/ab", false, false},
        PieceCase{"HttpsScheme", "https://x.com/a", "x.com", "/a", false, true},
        PieceCase{"HttpScheme", "http://x.com/a", "x.com", "/a/b", false, true},
        PieceCase{"SchemeTextsRemovedAnywhere", "hthttps://tp://x.com/a", "x.com", "/a", false,
                  true},
        PieceCase{"LeadingSlashesSkipped", "//x.com/a", "x.com", "/a", false, true},
        // What never matches.
        PieceCase{"PortInPiece", "youtube.com:443/shorts", "youtube.com", "/shorts", false, false},
        PieceCase{"QueryInPiece", "youtube.com/watch?v=1", "youtube.com", "/watch", false, false},
        PieceCase{"EmptyPiece", "", "youtube.com", "/", true, false},
        PieceCase{"OnlySlashes", "///", "youtube.com", "/", true, false},
        PieceCase{"OnlyDollar", "$", "youtube.com", "/", true, false},
        PieceCase{"SlashDollar", "/$", "youtube.com", "/", false, false},
        PieceCase{"OnlyScheme", "https://", "youtube.com", "/", true, false}),
    [](const auto& info) { return label(info.param.scenario); });

// ---- splitting ---------------------------------------------------------------------------

struct SplitCase {
    const char* scenario;
    QString pattern;
    QStringList pieces;
};

class SplitPatternCase : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPatternCase, CutsAtSpacesAndCommasOnly) {
    EXPECT_EQ(splitPattern(GetParam().pattern), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    SiteRule, SplitPatternCase,
    ::testing::Values(SplitCase{"CommaAndSpace", "a.com/x, b.com", {"a.com/x", "b.com"}},
                      SplitCase{"TwoCommas", "a.com/x,,b.com", {"a.com/x", "b.com"}},
                      SplitCase{
                          "SpaceRunsAtBothEnds", "   a.com/x    b.com  ", {"a.com/x", "b.com"}},
                      SplitCase{"SeparatorsAtEnds", ",a.com/x b.com,", {"a.com/x", "b.com"}},
                      SplitCase{"TabDoesNotSplit", "a.com\tb.com", {"a.com\tb.com"}},
                      SplitCase{"NewlineDoesNotSplit", "a.com\nb.com", {"a.com\nb.com"}},
                      SplitCase{"OrderKept", "c.com b.com a.com", {"c.com", "b.com", "a.com"}},
                      SplitCase{"Empty", "", {}}, SplitCase{"OnlySeparators", " , ,, ", {}}),
    [](const auto& info) { return label(info.param.scenario); });

// ---- the address -------------------------------------------------------------------------

struct AddressCase {
    const char* scenario;
    QString address;
    std::optional<QString> host;
    QString path;
};

class AddressPartsCase : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressPartsCase, TakesHostAndPathAsTheDecisionSeesThem) {
    const auto& c = GetParam();
    EXPECT_EQ(addressParts(c.address), (AddressParts{c.host, c.path}));
    EXPECT_EQ(addressParts(QUrl(c.address, QUrl::StrictMode)), (AddressParts{c.host, c.path}));
}

INSTANTIATE_TEST_SUITE_P(
    SiteRule, AddressPartsCase,
    ::testing::Values(
        AddressCase{"PortQueryFragmentDropped", "https://www.YouTube.com:8080/Shorts/abc/?q=1#f",
                    QString("www.youtube.com"), "/Shorts/abc"},
        AddressCase{"PercentDecodedPath", "https://youtube.com/%73horts/", QString("youtube.com"),
                    "/shorts"},
        AddressCase{"InternationalHostInAsciiForm", "https://b\u00FCcher.de/a",
                    QString("xn--bcher-kva.de"), "/a"},
        AddressCase{"NoPath", "https://youtube.com", QString("youtube.com"), ""},
        AddressCase{"QueryAfterRoot", "https://youtube.com/?feature=x", QString("youtube.com"),
                    "/"},
        AddressCase{"OnlyOneTrailingSlashRemoved", "https://x.com//", QString("x.com"), "/"},
        AddressCase{"UserInfoIsNotHost", "https://me:pw@Host.COM/p", QString("host.com"), "/p"},
        AddressCase{"FileAddressHasNoHost", "file:///home/me/youtube.com/shorts", std::nullopt,
                    "/home/me/youtube.com/shorts"},
        AddressCase{"BlankPageHasNoHost", "about:blank", std::nullopt, "blank"},
        AddressCase{"TextThatIsNoAddress", "missing value", std::nullopt, ""},
        AddressCase{"SpaceInHost", "https://you tube.com/", std::nullopt, ""},
        AddressCase{"Empty", "", std::nullopt, ""}),
    [](const auto& info) { return label(info.param.scenario); });

// Addresses as browsers report them: Chromium leaves some characters unescaped, mostly in
// the query, and a "%" that starts no escape stays as it is.
struct ReportedAddressCase {
    const char* scenario;
    QString address;
    bool isAddress;
    std::optional<QString> host;
    QString path;
    std::optional<QString> rule; // with the built-in rules, during a session
};

class ReportedAddress : public ::testing::TestWithParam<ReportedAddressCase> {};

TEST_P(ReportedAddress, IsReadAsABrowserReadsIt) {
    const auto& c = GetParam();
    EXPECT_EQ(addressParts(c.address), (AddressParts{c.host, c.path}));
    FakePreferences store;
    const DeskSettings settings(store);
    const std::optional<QUrl> url = parseAddress(c.address);
    ASSERT_EQ(url.has_value(), c.isAddress);
    if (!url)
        return;
    const auto rule = settings.matchingRule(*url, true);
    EXPECT_EQ(rule ? std::optional(rule->name) : std::nullopt, c.rule);
}

INSTANTIATE_TEST_SUITE_P(
    SiteRule, ReportedAddress,
    ::testing::Values(
        ReportedAddressCase{"BarInQuery", "https://www.youtube.com/shorts/abc?utm_content=a|b",
                            true, QString("www.youtube.com"), "/shorts/abc",
                            QString("YouTube Shorts")},
        ReportedAddressCase{"BracesInQuery", "https://www.youtube.com/shorts/abc?pp={x}", true,
                            QString("www.youtube.com"), "/shorts/abc", QString("YouTube Shorts")},
        ReportedAddressCase{"CaretInQuery", "https://www.youtube.com/shorts/abc?q=a^b", true,
                            QString("www.youtube.com"), "/shorts/abc", QString("YouTube Shorts")},
        ReportedAddressCase{"BacktickInQuery", "https://www.youtube.com/shorts/abc?q=`a`", true,
                            QString("www.youtube.com"), "/shorts/abc", QString("YouTube Shorts")},
        ReportedAddressCase{"BackslashInQuery", "https://www.youtube.com/shorts/abc?q=a\\b", true,
                            QString("www.youtube.com"), "/shorts/abc", QString("YouTube Shorts")},
        ReportedAddressCase{"LonePercentInQuery", "https://www.youtube.com/shorts/abc?off=50%",
                            true, QString("www.youtube.com"), "/shorts/abc",
                            QString("YouTube Shorts")},
        ReportedAddressCase{"LonePercentBeforeAnEscape",
                            "https://www.instagram.com/reels/x?a=%zz&b=%41", true,
                            QString("www.instagram.com"), "/reels/x", QString("Instagram Reels")},
        ReportedAddressCase{"BarInPath", "https://www.tiktok.com/@cat|dog", true,
                            QString("www.tiktok.com"), "/@cat|dog", QString("TikTok")},
        // A lone "%" spoils no other escape of the path.
        ReportedAddressCase{
            "LonePercentInPathBesideAnEscape", "https://www.youtube.com/%73horts/50%off", true,
            QString("www.youtube.com"), "/shorts/50%off", QString("YouTube Shorts")},
        ReportedAddressCase{"CharactersInFragment", "https://x.com/home#a|{b}^`", true,
                            QString("x.com"), "/home", QString("X timeline")},
        ReportedAddressCase{"HomeWithQuery", "https://www.youtube.com/?app=desktop|x", true,
                            QString("www.youtube.com"), "/", QString("YouTube home & Trending")},
        ReportedAddressCase{"PageWithoutRule", "https://www.youtube.com/watch?v=a&list=b|c", true,
                            QString("www.youtube.com"), "/watch", std::nullopt},
        ReportedAddressCase{"NewTabPage", "chrome://newtab/", true, QString("newtab"), "/",
                            std::nullopt},
        // Addresses without a host are still addresses; only the rules pass them by.
        ReportedAddressCase{"BlankPage", "about:blank", true, std::nullopt, "blank", std::nullopt},
        // Text that is no address.
        ReportedAddressCase{"NoScheme", "www.youtube.com/shorts/abc?q=a|b", false, std::nullopt, "",
                            std::nullopt},
        ReportedAddressCase{"NoSchemeButSlashes", "//www.youtube.com/shorts/abc", false,
                            std::nullopt, "", std::nullopt},
        ReportedAddressCase{"WebAddressWithoutHost", "https:///shorts/abc|x", false, std::nullopt,
                            "", std::nullopt},
        ReportedAddressCase{"OnlyTheScheme", "https://", false, std::nullopt, "", std::nullopt},
        ReportedAddressCase{"BarInHost", "https://www.you|tube.com/shorts/abc", false, std::nullopt,
                            "", std::nullopt},
        ReportedAddressCase{"PercentInHost", "https://www.%zz.com/shorts", false, std::nullopt, "",
                            std::nullopt},
        ReportedAddressCase{"SpaceInside", "https://www.youtube.com/shorts/a b", false,
                            std::nullopt, "", std::nullopt},
        ReportedAddressCase{"MissingValue", "missing value", false, std::nullopt, "",
                            std::nullopt}),
    [](const auto& info) { return label(info.param.scenario); });

// ---- the decision ------------------------------------------------------------------------

class RuleDecision : public ::testing::Test {
protected:
    RuleDecision() : settings(std::make_unique<DeskSettings>(store)) {}

    std::optional<QString> decide(const QString& address, bool focusActive) const {
        const auto rule = settings->matchingRule(QUrl(address), focusActive);
        return rule ? std::optional(rule->name) : std::nullopt;
    }

    FakePreferences store;
    std::unique_ptr<DeskSettings> settings;
};

struct BuiltInCase {
    const char* scenario;
    QString address;
    bool focusActive;
    bool wholeSites;
    std::optional<QString> rule;
};

class BuiltInDecision : public RuleDecision, public ::testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInDecision, AppliesTheRightBuiltInRule) {
    const auto& c = GetParam();
    settings->setFocusWholeSites(c.wholeSites);
    EXPECT_EQ(decide(c.address, c.focusActive), c.rule) << c.address.toStdString();
}

const QString kShorts = "YouTube Shorts";
const QString kYouTubeHome = "YouTube home & Trending";

INSTANTIATE_TEST_SUITE_P(
    SiteRule, BuiltInDecision,
    ::testing::Values(
        BuiltInCase{"ShortsOnMobileWhileGuarding", "https://m.youtube.com/shorts/abc", false, false,
                    kShorts},
        BuiltInCase{"ShortsDuringSession", "https://m.youtube.com/shorts/abc", true, true, kShorts},
        BuiltInCase{"PathIsLowercased", "https://www.YouTube.com/SHORTS/abc", false, false,
                    kShorts},
        BuiltInCase{"PathIsPercentDecoded", "https://www.youtube.com/%73horts/abc", false, false,
                    kShorts},
        BuiltInCase{"PortIsIgnored", "https://www.youtube.com:8443/shorts", false, false, kShorts},
        BuiltInCase{"ReelsSecondPiece", "https://www.instagram.com/reels/xyz", false, false,
                    QString("Instagram Reels")},
        BuiltInCase{"TikTokAnyPage", "https://www.tiktok.com/@cat", false, false,
                    QString("TikTok")},
        BuiltInCase{"SpotlightIsOffByDefault", "https://www.snapchat.com/spotlight", true, false,
                    std::nullopt},
        BuiltInCase{"YouTubeHomeDuringSession", "https://www.youtube.com/", true, false,
                    kYouTubeHome},
        BuiltInCase{"YouTubeHomeWithQuery", "https://www.youtube.com/?feature=ytca", true, false,
                    kYouTubeHome},
        BuiltInCase{"YouTubeHomeNotWithoutSession", "https://www.youtube.com/", false, false,
                    std::nullopt},
        BuiltInCase{"YouTubeVideoStaysOpen", "https://www.youtube.com/watch?v=1", true, false,
                    std::nullopt},
        BuiltInCase{"YouTubeVideoWholeSite", "https://www.youtube.com/watch?v=1", true, true,
                    kYouTubeHome},
        BuiltInCase{"OtherSubdomainWholeSite", "https://music.youtube.com/watch", true, true,
                    kYouTubeHome},
        BuiltInCase{"WholeSiteOnlyDuringSession", "https://www.youtube.com/watch?v=1", false, true,
                    std::nullopt},
        BuiltInCase{"OldRedditFrontPage", "https://old.reddit.com/", true, false,
                    QString("Reddit front page")},
        BuiltInCase{"SubredditStaysOpen", "https://www.reddit.com/r/cats", true, false,
                    std::nullopt},
        BuiltInCase{"XHomeTimeline", "https://x.com/home", true, false, QString("X timeline")},
        BuiltInCase{"XSinglePostStaysOpen", "https://x.com/cat/status/1", true, false,
                    std::nullopt},
        BuiltInCase{"TwitterHome", "https://twitter.com/home", true, false, QString("X timeline")},
        BuiltInCase{"NetflixOffByDefault", "https://www.netflix.com/browse", true, false,
                    std::nullopt},
        BuiltInCase{"TwitchOffByDefault", "https://www.twitch.tv/", true, true, std::nullopt},
        BuiltInCase{"FileAddress", "file:///home/me/youtube.com/shorts", true, true, std::nullopt},
        BuiltInCase{"BlankPage", "about:blank", true, true, std::nullopt}),
    [](const auto& info) { return label(info.param.scenario); });

TEST_F(RuleDecision, EarlierRuleWinsWhenTwoMatch) {
    settings->setRules(
        {SiteRule::make("First", "example.com/a"), SiteRule::make("Second", "example.com")});
    EXPECT_EQ(decide("https://example.com/a/b", false), QString("First"));
    EXPECT_EQ(decide("https://example.com/b", false), QString("Second"));
}

TEST_F(RuleDecision, DisabledRuleNeverMatchesAndTheNextOneDoes) {
    settings->setRules(
        {SiteRule::make("Off", "example.com", false), SiteRule::make("On", "example.com/a")});
    EXPECT_EQ(decide("https://example.com/a", true), QString("On"));
    EXPECT_EQ(decide("https://example.com/b", true), std::nullopt);
}

TEST_F(RuleDecision, FocusRuleOnlyDuringASession) {
    settings->setRules({SiteRule::make("Focus", "example.com", true, RuleScope::Focus)});
    EXPECT_EQ(decide("https://example.com/", false), std::nullopt);
    EXPECT_EQ(decide("https://example.com/", true), QString("Focus"));
}

TEST_F(RuleDecision, WholeSitesNeverWidenAlwaysRules) {
    settings->setRules({SiteRule::make("Always", "example.com/$")});
    settings->setFocusWholeSites(true);
    EXPECT_EQ(decide("https://example.com/deep", true), std::nullopt);
    EXPECT_EQ(decide("https://example.com/", true), QString("Always"));
}

TEST_F(RuleDecision, PatternIsLoweredAsAWholeSoSchemeAndDollarWorkInAnyCase) {
    settings->setRules({SiteRule::make("Shouty", "HTTPS://WWW.EXAMPLE.COM/A/$")});
    EXPECT_EQ(decide("https://example.com/a", false), QString("Shouty"));
    EXPECT_EQ(decide("https://example.com/a/b", false), std::nullopt);
}

TEST_F(RuleDecision, PatternOfOnlySeparatorsNeverMatches) {
    settings->setRules({SiteRule::make("Blank", " , ")});
    EXPECT_EQ(decide("https://example.com/", true), std::nullopt);
}

TEST_F(RuleDecision, EditsCountFromTheNextCall) {
    EXPECT_EQ(decide("https://example.com/", false), std::nullopt);
    auto rules = settings->rules();
    rules.push_back(SiteRule::make("Added", "example.com"));
    settings->setRules(rules);
    EXPECT_EQ(decide("https://example.com/", false), QString("Added"));
    rules.last().enabled = false;
    settings->setRules(rules);
    EXPECT_EQ(decide("https://example.com/", false), std::nullopt);
}

TEST_F(RuleDecision, WholeSiteSettingCountsFromTheNextCall) {
    settings->setRules({SiteRule::make("Feed", "example.com/$", true, RuleScope::Focus)});
    EXPECT_EQ(decide("https://example.com/deep", true), std::nullopt);
    settings->setFocusWholeSites(true);
    EXPECT_EQ(decide("https://example.com/deep", true), QString("Feed"));
    settings->setFocusWholeSites(false);
    EXPECT_EQ(decide("https://example.com/deep", true), std::nullopt);
}

TEST_F(RuleDecision, AListenerOfTheNewListDecidesWithIt) {
    std::optional<QString> seen;
    QObject::connect(settings.get(), &DeskSettings::rulesChanged,
                     [&] { seen = decide("https://example.com/", false); });
    settings->setRules({SiteRule::make("Added", "example.com")});
    EXPECT_EQ(seen, QString("Added"));
}

TEST_F(RuleDecision, ReturnsTheWholeRule) {
    const auto rule = settings->matchingRule(QUrl("https://www.youtube.com/"), true);
    ASSERT_TRUE(rule);
    EXPECT_EQ(*rule, SiteRule::feedDefaults().at(0));
}

// The guard's form of the decision: a focus rule the user let through for this session gives
// way to the first always rule on the page, and to nothing else.
TEST_F(RuleDecision, ALetThroughFocusRuleGivesWayOnlyToAnAlwaysRule) {
    const SiteRule f1 = SiteRule::make("F1", "a.com/$ a.com/feed", true, RuleScope::Focus);
    const SiteRule f2 = SiteRule::make("F2", "a.com/$ a.com/deep", true, RuleScope::Focus);
    const SiteRule a1 = SiteRule::make("A1", "a.com/feed");
    const SiteRule a2 = SiteRule::make("A2", "a.com", false);
    const SiteRule a3 = SiteRule::make("A3", "a.com/$");
    settings->setRules({f1, f2, a1, a2, a3});

    struct Row {
        const char* scenario;
        const char* address;
        bool session = true;
        QList<QUuid> letThrough;
        bool wholeSites = false;
        std::optional<QString> expected;
    };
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
        settings->setFocusWholeSites(row.wholeSites);
        const QSet<QUuid> letThrough(row.letThrough.begin(), row.letThrough.end());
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
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

QJsonObject minimal() {
    return QJsonObject{{"name", "Example"}, {"pattern", "example.com"}};
}

QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

const QString kUpperId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

struct ReadCase {
    const char* scenario;
    QJsonObject object;
    bool reads;
};

class ReadRuleCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRuleCase, ReadsTheWholeListOrNothing) {
    const auto& c = GetParam();
    EXPECT_EQ(decodeRules(listOf(c.object)).has_value(), c.reads);
    // One bad rule spoils a list of good ones.
    const QByteArray three =
        QJsonDocument(QJsonArray{minimal(), c.object, minimal()}).toJson(QJsonDocument::Compact);
    const auto list = decodeRules(three);
    EXPECT_EQ(list.has_value(), c.reads);
    if (list) {
        EXPECT_EQ(list->size(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SiteRule, ReadRuleCase,
    ::testing::Values(
        ReadCase{"Minimal", minimal(), true},
        ReadCase{"UpperCaseId", with(minimal(), "id", kUpperId), true},
        ReadCase{"LowerCaseId", with(minimal(), "id", kUpperId.toLower()), true},
        ReadCase{"NullId", with(minimal(), "id", QJsonValue::Null), true},
        ReadCase{"UnknownKeysIgnored", with(minimal(), "colour", "blue"), true},
        ReadCase{"NullEnabled", with(minimal(), "enabled", QJsonValue::Null), true},
        ReadCase{"NullScope", with(minimal(), "scope", QJsonValue::Null), true},
        ReadCase{"NullDetail", with(minimal(), "detail", QJsonValue::Null), true},
        ReadCase{"EmptyTexts", QJsonObject{{"name", ""}, {"pattern", ""}}, true},
        ReadCase{"BracedId", with(minimal(), "id", "{" + kUpperId + "}"), false},
        ReadCase{"IdWithoutHyphens", with(minimal(), "id", QString(kUpperId).remove('-')), false},
        ReadCase{"IdOneShort", with(minimal(), "id", kUpperId.left(35)), false},
        ReadCase{"IdWithNonHexDigit", with(minimal(), "id", QString(kUpperId).replace(0, 1, "G")),
                 false},
        ReadCase{"IdHyphenMoved", with(minimal(), "id", "0F8FAD5BD-9CB-469F-A165-70867728950E"),
                 false},
        ReadCase{"IdNotText", with(minimal(), "id", 5), false},
        ReadCase{"NameMissing", with(minimal(), "name", QJsonValue::Undefined), false},
        ReadCase{"NameNull", with(minimal(), "name", QJsonValue::Null), false},
        ReadCase{"NameNotText", with(minimal(), "name", 5), false},
        ReadCase{"PatternMissing", with(minimal(), "pattern", QJsonValue::Undefined), false},
        ReadCase{"PatternNotText", with(minimal(), "pattern", QJsonArray{"a.com"}), false},
        ReadCase{"EnabledAsText", with(minimal(), "enabled", "true"), false},
        ReadCase{"EnabledAsNumber", with(minimal(), "enabled", 1), false},
        ReadCase{"ScopeOtherText", with(minimal(), "scope", "sometimes"), false},
        ReadCase{"ScopeCapitalised", with(minimal(), "scope", "Focus"), false},
        ReadCase{"ScopeNotText", with(minimal(), "scope", 1), false},
        ReadCase{"DetailNotText", with(minimal(), "detail", false), false}),
    [](const auto& info) { return label(info.param.scenario); });

TEST(SiteRuleJson, AbsentKeysTakeTheirDefaults) {
    const auto rules = decodeRules(R"([{"name":"A","pattern":"a.com","detail":null},
                                       {"name":"B","pattern":"b.com"}])");
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 2);
    const SiteRule& a = rules->at(0);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, rules->at(1).id);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.scope, RuleScope::Always);
    EXPECT_EQ(a.detail, std::nullopt);
}

TEST(SiteRuleJson, ReadsEveryField) {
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
    EXPECT_EQ(rules->at(0), (SiteRule{QUuid::fromString(kUpperId), "Feed", "a.com/$ b.com", false,
                                      RuleScope::Focus, QString("Profiles stay open")}));
}

TEST(SiteRuleJson, ListThatIsNotAnArrayOfObjectsDoesNotRead) {
    for (const QByteArray& json :
         {QByteArray("{}"), QByteArray(R"({"name":"A","pattern":"a.com"})"), QByteArray("[1]"),
          QByteArray(R"(["a.com"])"), QByteArray("[null]"), QByteArray("["), QByteArray(""),
          QByteArray("null"), QByteArray(R"([{"name":"A","pattern":"a.com"}] x)")})
        EXPECT_FALSE(decodeRules(json)) << json.toStdString();
    EXPECT_EQ(decodeRules("[]"), QList<SiteRule>{});
}

TEST(SiteRuleJson, WritesUpperCaseIdAndLeavesOutAnAbsentDetail) {
    const SiteRule plain{
        QUuid::fromString(kUpperId.toLower()), "A", "a.com", true, RuleScope::Always, std::nullopt};
    const SiteRule noted{
        QUuid::fromString(kUpperId), "B", "b.com", false, RuleScope::Focus, QString("")};
    const auto json = encodeRules({plain, noted});
    ASSERT_TRUE(json);
    const QJsonArray array = QJsonDocument::fromJson(*json).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject(), (QJsonObject{{"id", kUpperId},
                                                {"name", "A"},
                                                {"pattern", "a.com"},
                                                {"enabled", true},
                                                {"scope", "always"}}));
    EXPECT_EQ(array[1].toObject(), (QJsonObject{{"id", kUpperId},
                                                {"name", "B"},
                                                {"pattern", "b.com"},
                                                {"enabled", false},
                                                {"scope", "focus"},
                                                {"detail", ""}}));
    EXPECT_FALSE(json->contains('\n'));
    EXPECT_EQ(decodeRules(*json), (QList<SiteRule>{plain, noted}));
}

TEST(SiteRuleJson, DefaultRulesSurviveARoundTrip) {
    const auto json = encodeRules(SiteRule::defaultRules());
    ASSERT_TRUE(json);
    EXPECT_EQ(decodeRules(*json), SiteRule::defaultRules());
}

// ---- values ------------------------------------------------------------------------------

TEST(SiteRuleValue, EveryFieldTakesPartInEqualityAndEqualRulesHashEqually) {
    const SiteRule base{QUuid::fromString(kUpperId), "A",         "a.com", true,
                        RuleScope::Always,           std::nullopt};
    SiteRule copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy, 7), qHash(base, 7));

    const QList<std::function<void(SiteRule&)>> changes{
        [](SiteRule& r) { r.id = QUuid::createUuid(); },
        [](SiteRule& r) { r.name = "B"; },
        [](SiteRule& r) { r.pattern = "b.com"; },
        [](SiteRule& r) { r.enabled = false; },
        [](SiteRule& r) { r.scope = RuleScope::Focus; },
        [](SiteRule& r) { r.detail = QString(""); },
    };
    QSet<size_t> hashes{qHash(base)};
    for (const auto& change : changes) {
        SiteRule other = base;
        change(other);
        EXPECT_NE(other, base);
        hashes.insert(qHash(other));
    }
    // Not required, but a hash that ignored a field would collide here.
    EXPECT_EQ(hashes.size(), changes.size() + 1);
}

TEST(SiteRuleValue, ScopesHaveTheirStoredTexts) {
    EXPECT_EQ(scopeText(RuleScope::Always), "always");
    EXPECT_EQ(scopeText(RuleScope::Focus), "focus");
    EXPECT_EQ(scopeFromText("focus"), RuleScope::Focus);
    EXPECT_EQ(scopeFromText("FOCUS"), std::nullopt);
    EXPECT_EQ(allRuleScopes[0], RuleScope::Always);
}

// ---- built-ins ---------------------------------------------------------------------------

struct Expected {
    QString name;
    QString pattern;
    bool enabled;
    RuleScope scope;
    std::optional<QString> detail;
};

void expectRules(const QList<SiteRule>& rules, const QList<Expected>& expected) {
    ASSERT_EQ(rules.size(), expected.size());
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const auto& r = rules[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.name, e.name) << i;
        EXPECT_EQ(r.pattern, e.pattern) << i;
        EXPECT_EQ(r.enabled, e.enabled) << i;
        EXPECT_EQ(r.scope, e.scope) << i;
        EXPECT_EQ(r.detail, e.detail) << i;
    }
}

TEST(SiteRuleBuiltIns, ShortVideoRules) {
    const auto always = RuleScope::Always;
    expectRules(
        SiteRule::shortVideoDefaults(),
        {
            {"YouTube Shorts", "youtube.com/shorts", true, always, std::nullopt},
            {"Instagram Reels", "instagram.com/reel instagram.com/reels", true, always,
             std::nullopt},
            {"TikTok", "tiktok.com", true, always, std::nullopt},
            {"Facebook Reels", "facebook.com/reel facebook.com/reels", true, always, std::nullopt},
            {"Snapchat Spotlight", "snapchat.com/spotlight", false, always, std::nullopt},
        });
}

TEST(SiteRuleBuiltIns, FeedRules) {
    const auto focus = RuleScope::Focus;
    expectRules(SiteRule::feedDefaults(),
                {
                    {"YouTube home & Trending",
                     "youtube.com/$ youtube.com/feed/trending youtube.com/feed/explore", true,
                     focus, QString("Videos you open still play")},
                    {"Instagram feed & Explore", "instagram.com/$ instagram.com/explore", true,
                     focus, QString("DMs and profiles stay open")},
                    {"X timeline", "x.com/home x.com/explore twitter.com/home", true, focus,
                     QString("Single posts and profiles stay open")},
                    {"Reddit front page",
                     "reddit.com/$ old.reddit.com/$ reddit.com/r/all reddit.com/r/popular", true,
                     focus, QString("Subreddits and threads stay open")},
                    {"Facebook feed", "facebook.com/$ facebook.com/watch", true, focus,
                     QString("Messenger and groups stay open")},
                    {"Netflix", "netflix.com", false, focus, std::nullopt},
                    {"Twitch", "twitch.tv", false, focus, std::nullopt},
                });
}

TEST(SiteRuleBuiltIns, SameTwelveIdsEveryTimeInOneRun) {
    const QList<SiteRule> first = SiteRule::defaultRules();
    const QList<SiteRule> second = SiteRule::defaultRules();
    ASSERT_EQ(first.size(), 12);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, SiteRule::shortVideoDefaults() + SiteRule::feedDefaults());
    QSet<QUuid> ids;
    for (const auto& r : first) {
        EXPECT_FALSE(r.id.isNull());
        ids.insert(r.id);
    }
    EXPECT_EQ(ids.size(), 12);
}

TEST(SiteRuleBuiltIns, MigrationTables) {
    EXPECT_EQ(SiteRule::legacyFeedHosts(), (QSet<QString>{"youtube.com", "instagram.com", "x.com",
                                                          "reddit.com", "facebook.com"}));
    const auto& up = patternUpgrades();
    EXPECT_EQ(up.size(), 3);
    // Each upgrade lands on the pattern of a built-in rule.
    EXPECT_EQ(up.value("instagram.com/reel"), SiteRule::shortVideoDefaults().at(1).pattern);
    EXPECT_EQ(up.value("facebook.com/reel"), SiteRule::shortVideoDefaults().at(3).pattern);
    EXPECT_EQ(up.value("reddit.com/$ reddit.com/r/all reddit.com/r/popular"),
              SiteRule::feedDefaults().at(3).pattern);
}

TEST(SiteRuleBuiltIns, MadeRulesGetFreshIds) {
    EXPECT_NE(SiteRule::make("A", "a.com").id, SiteRule::make("A", "a.com").id);
}
} // namespace
