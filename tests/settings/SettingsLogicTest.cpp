/*
 * Checks the decisions behind the settings window without drawing it: which pane is chosen, how a
 * typed site becomes a rule, what the rows, pickers and headers say, and what a switch shows after
 * a change. Most tests are tables run through functions that turn a value into text, an index or a
 * tile. Those that change rules go through the DeskSettings of a fake desk, whose preferences log
 * shows which keys were written. That log also holds the writes of a test's own preparation, so it
 * is cleared just before the step under test.
 */
#include "FakeDesk.h"
#include "FakeLoginItem.h"
#include "menubar/FocusLength.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "settings/AddSite.h"
#include "settings/LoginSwitch.h"
#include "settings/PaneTexts.h"
#include "settings/SettingsPane.h"
#include "settings/SiteRows.h"
#include "settings/SiteTile.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Names are compared exactly, so a capital or a space at either end is enough to be refused. A
// refused name leaves the pane as it was and sends no signal.
TEST(SettingsPaneTest, OnlyTheFiveExactNamesSelectAPane) {
    SettingsNav nav;
    QSignalSpy spy(&nav, &SettingsNav::paneChanged);
    EXPECT_EQ(nav.pane(), SettingsPane::general);

    for (const char* text : {"Browsers", " browsers", "browsers ", "", "Cat", "settings"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(nav.select(QString::fromLatin1(text)));
    }
    EXPECT_FALSE(nav.select(std::nullopt));
    EXPECT_EQ(nav.pane(), SettingsPane::general);
    EXPECT_EQ(spy.count(), 0);

    EXPECT_TRUE(nav.select(QStringLiteral("browsers")));
    EXPECT_EQ(nav.pane(), SettingsPane::browsers);
    // No name keeps what was chosen last.
    EXPECT_FALSE(nav.select(std::nullopt));
    EXPECT_EQ(nav.pane(), SettingsPane::browsers);
    // One signal for the whole test: neither the refused names nor the missing one changed the
    // pane.
    EXPECT_EQ(spy.count(), 1);

    // The raw name is what select() is given, so each pane's name has to lead back to the same
    // pane.
    for (const SettingsPane pane : allSettingsPanes())
        EXPECT_EQ(paneFromRaw(paneRawValue(pane)), pane);
    EXPECT_EQ(paneTitle(SettingsPane::blocking), QStringLiteral("Blocked Sites"));
    EXPECT_EQ(sidebarStatus(true), QStringLiteral("Guarding"));
    EXPECT_EQ(sidebarStatus(false), QStringLiteral("Guard off"));
}

// Pairs a rule's pattern with the brand its tile should take; globe is the tile for a site no test
// knows.
struct TileCase {
    const char* pattern;
    SiteBrand brand;
};

// Most brands are found by their name anywhere in the first piece, which is why
// "example.org,youtube.com" is YouTube. The X domain is too short for that, as "box.com" would
// match, so it has to be the host or follow a dot in it. The tests run in a fixed order:
// "youtubetwitter.com" holds two names and the earlier test, YouTube's, decides.
TEST(SiteTileTest, TheFirstPieceDecidesByTheFirstTestThatHolds) {
    const TileCase cases[] = {
        {.pattern = "youtube.com/shorts", .brand = SiteBrand::youtube},
        {.pattern = "instagram.com/reels", .brand = SiteBrand::instagram},
        {.pattern = "tiktok.com", .brand = SiteBrand::tiktok},
        {.pattern = "facebook.com/reel", .brand = SiteBrand::facebook},
        {.pattern = "netflix.com", .brand = SiteBrand::netflix},
        {.pattern = "x.com/home", .brand = SiteBrand::x},
        {.pattern = "reddit.com/$", .brand = SiteBrand::reddit},
        {.pattern = "snapchat.com/spotlight", .brand = SiteBrand::snapchat},
        {.pattern = "twitch.tv", .brand = SiteBrand::twitch},
        {.pattern = "example.org", .brand = SiteBrand::globe},
        // Only the first space-separated piece counts; commas do not separate here.
        {.pattern = "reddit.com/$ youtube.com/shorts", .brand = SiteBrand::reddit},
        {.pattern = "   youtube.com", .brand = SiteBrand::youtube},
        {.pattern = "example.org,youtube.com", .brand = SiteBrand::youtube},
        // Case matters.
        {.pattern = "YouTube.com", .brand = SiteBrand::globe},
        // The earlier test wins.
        {.pattern = "facebook.com netflix.com", .brand = SiteBrand::facebook},
        {.pattern = "facebooknetflix", .brand = SiteBrand::facebook},
        {.pattern = "youtubetwitter.com", .brand = SiteBrand::youtube},
        // The X domain only as the whole host or after a dot.
        {.pattern = "box.com", .brand = SiteBrand::globe},
        {.pattern = "mobile.x.com/home", .brand = SiteBrand::x},
        {.pattern = "x.com", .brand = SiteBrand::x},
        {.pattern = "/x.com", .brand = SiteBrand::x},
        {.pattern = "example.org/x.com", .brand = SiteBrand::globe},
        {.pattern = "twitter.com/home", .brand = SiteBrand::x},
        {.pattern = "x.community", .brand = SiteBrand::globe},
        {.pattern = "", .brand = SiteBrand::globe},
        {.pattern = "   ", .brand = SiteBrand::globe},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(siteTile(QString::fromLatin1(c.pattern)).brand, c.brand);
    }
}

// A tile draws either a symbol or a letter, and fills with one colour or a gradient. The tiles
// here cover each of these.
TEST(SiteTileTest, EachBrandHasItsColoursAndGlyph) {
    const SiteTile yt = siteTile(QStringLiteral("youtube.com"));
    EXPECT_EQ(yt.symbol, QStringLiteral("play.fill"));
    EXPECT_DOUBLE_EQ(yt.glyphSize, 11.7);
    EXPECT_EQ(yt.fill, QColor::fromRgbF(1.0f, 0.12f, 0.12f));

    const SiteTile ig = siteTile(QStringLiteral("instagram.com"));
    // Stops the test on a wrong size, since first() below must not be called on an empty gradient.
    ASSERT_EQ(ig.gradient.size(), 3);
    EXPECT_EQ(ig.gradient.first(), QColor::fromRgbF(1.0f, 0.75f, 0.2f));

    const SiteTile nf = siteTile(QStringLiteral("netflix.com"));
    EXPECT_EQ(nf.letter, QStringLiteral("N"));
    EXPECT_TRUE(nf.blackWeight);
    EXPECT_EQ(nf.fill, QColor(Qt::black));
    EXPECT_EQ(nf.glyphColor, QColor::fromRgbF(0.9f, 0.04f, 0.08f));

    const SiteTile fb = siteTile(QStringLiteral("facebook.com"));
    EXPECT_EQ(fb.letter, QStringLiteral("f"));
    EXPECT_EQ(fb.glyphColor, QColor(Qt::white));

    // An empty pattern still gets a complete tile, so a row always has something to draw.
    const SiteTile globe = siteTile(QString());
    EXPECT_EQ(globe.symbol, QStringLiteral("globe"));
    EXPECT_EQ(globe.fill, QColor::fromRgbF(0.6f, 0.6f, 0.6f));
}

// The text as typed, and the pattern that should be left of it.
struct CleanCase {
    const char* typed;
    const char* cleaned;
};

// Several sites may stand in one text, and each is cleaned for itself while the spaces and commas
// between them stay. A "$" at the end survives the removal of a query, so "a.com/feed?x=1$"
// becomes "a.com/feed$". Decoding comes before lowering the case: "%41" is "A" and ends up as "a".
TEST(AddSiteTest, CleaningMakesAPatternOfWhatWasTyped) {
    const CleanCase cases[] = {
        {.typed = "  HTTPS://WWW.Reddit.com/r/popular/ \t", .cleaned = "reddit.com/r/popular"},
        {.typed = "http://youtube.com", .cleaned = "youtube.com"},
        {.typed = "/", .cleaned = ""},
        {.typed = "   ", .cleaned = ""},
        {.typed = "a.com///", .cleaned = "a.com"},
        {.typed = "a.com/x/y/", .cleaned = "a.com/x/y"},
        {.typed = "a.com, b.com", .cleaned = "a.com, b.com"},
        {.typed = "a.com/feed/$", .cleaned = "a.com/feed/$"},
        // What the guard never sees goes: a query, a fragment, a port.
        {.typed = "a.com/?q=1#top", .cleaned = "a.com"},
        {.typed = "youtube.com/watch?v=abc", .cleaned = "youtube.com/watch"},
        {.typed = "a.com/feed?x=1$", .cleaned = "a.com/feed$"},
        {.typed = "localhost:8080/app/", .cleaned = "localhost/app"},
        // Browsers report the path decoded.
        {.typed = "a.com/caf%C3%A9/%41", .cleaned = "a.com/caf\xc3\xa9/a"},
        // Line breaks at either end go too, not only spaces and tabs.
        {.typed = "a.com\n", .cleaned = "a.com"},
        {.typed = "\r\na.com/x/\r\n", .cleaned = "a.com/x"},
        // "www." goes only where a host begins.
        {.typed = "yellowww.com", .cleaned = "yellowww.com"},
        {.typed = "awww.example", .cleaned = "awww.example"},
        {.typed = "a.com/www.b", .cleaned = "a.com/www.b"},
        {.typed = "www.a.com www.b.com,www.c.com", .cleaned = "a.com b.com,c.com"},
        {.typed = "https://www.x.com https://www.y.com/", .cleaned = "x.com y.com"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both sides are read as UTF-8 because the table writes "é" as its two bytes; as Latin-1
        // they would be two characters.
        EXPECT_EQ(cleanedSite(QString::fromUtf8(c.typed)), QString::fromUtf8(c.cleaned));
    }
}

// The sheet stores what the guard will meet, names the rule as people write it, and says
// what it will match, or why it cannot be added.
TEST(AddSiteTest, AnEntryIsStoredAsTheGuardMeetsItAndSaysWhatItMatches) {
    // The pattern is what gets stored, the name is what people read. They differ for a host
    // outside ASCII, which is stored in its "xn--" form and shown in Unicode.
    struct Case {
        const char* typed;
        const char* pattern;
        const char* name;
        const char* says; // a part of one of its lines
        bool canAdd;
    };
    // Five labels of 60: each a valid label, together over 253 characters.
    QString longHost;
    // Each round adds 60 letters and a dot, so five rounds and "com" make 5 × 61 + 3 = 308
    // characters. No label passes the 63 that DNS allows, which leaves the total length as the one
    // reason to refuse it.
    for (const char letter : {'a', 'b', 'c', 'd', 'e'})
        longHost += QString(60, QLatin1Char(letter)) + QLatin1Char('.');
    longHost += QStringLiteral("com");
    // Kept in a variable because the table below holds bare pointers into its bytes; a temporary
    // would be gone before the loop reads them.
    const QByteArray longHostUtf8 = longHost.toUtf8();
    // Some literals are split after a byte escape because the next letter, "c", is also a hex
    // digit and would be taken into the escape. The pieces are joined again by the compiler.
    const Case cases[] = {
        {.typed = "reddit.com",
         .pattern = "reddit.com",
         .name = "reddit.com",
         .says = "Every page on reddit.com and its subdomains",
         .canAdd = true},
        {.typed = "reddit.com/r/popular",
         .pattern = "reddit.com/r/popular",
         .name = "reddit.com/r/popular",
         .says = "reddit.com/r/popular and the pages under it",
         .canAdd = true},
        {.typed = "reddit.com/$",
         .pattern = "reddit.com/$",
         .name = "reddit.com/$",
         .says = "Only the page reddit.com/",
         .canAdd = true},
        // A bare word is a host: it covers every ".news" site.
        {.typed = "news",
         .pattern = "news",
         .name = "news",
         .says = "Every site whose name ends in \u201c.news\u201d",
         .canAdd = true},
        // Chromium reports "bücher.de" as "xn--bcher-kva.de".
        {.typed = "https://www.B\xc3\x9c"
                  "cher.de/Neu",
         .pattern = "xn--bcher-kva.de/neu",
         .name = "b\xc3\xbc"
                 "cher.de/neu",
         .says = "kept as xn--bcher-kva.de",
         .canAdd = true},
        {.typed = "xn--bcher-kva.de",
         .pattern = "xn--bcher-kva.de",
         .name = "b\xc3\xbc"
                 "cher.de",
         .says = "Every page on b\xc3\xbc"
                 "cher.de",
         .canAdd = true},
        {.typed = "youtube.com/watch?v=abc",
         .pattern = "youtube.com/watch",
         .name = "youtube.com/watch",
         .says = "is left out",
         .canAdd = true},
        {.typed = "exa!mple.com",
         .pattern = "exa!mple.com",
         .name = "exa!mple.com",
         .says = "",
         .canAdd = false},
        {.typed = longHostUtf8.constData(),
         .pattern = longHostUtf8.constData(),
         .name = longHostUtf8.constData(),
         .says = "",
         .canAdd = false},
        {.typed = "?q=1", .pattern = "", .name = "", .says = "", .canAdd = false},
        {.typed = ", /", .pattern = "", .name = "", .says = "", .canAdd = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const SiteEntry entry = readSiteEntry(QString::fromUtf8(c.typed));
        EXPECT_EQ(entry.pattern, QString::fromUtf8(c.pattern));
        EXPECT_EQ(entry.name, QString::fromUtf8(c.name));
        EXPECT_EQ(entry.canAdd(), c.canAdd) << entry.problem.toStdString();
        // Text that cleans to nothing, such as "?q=1", can't be added either, but no reason is
        // demanded for it here: there is no entry to explain.
        if (!c.canAdd && !entry.pattern.isEmpty()) {
            EXPECT_FALSE(entry.problem.isEmpty()) << "the sheet says why";
        }
        const QString says = QString::fromUtf8(c.says);
        // The lines are joined so that the wanted part may be in any of them. An empty "says" is
        // contained in every text, so those cases check nothing here.
        EXPECT_TRUE(entry.matches.join(QLatin1Char('\n')).contains(says))
            << entry.matches.join(QLatin1Char('|')).toStdString();
    }
}

// Two limits are tried one at a time: the length of the whole text and the length of a single
// host.
TEST(AddSiteTest, AnEntryOverTheLimitsIsRefusedAndTheSheetSaysThem) {
    FakeDesk desk;
    DeskSettings& settings = desk.core.settings();
    const qsizetype before = settings.rules().size();
    const QString label = QString(60, QLatin1Char('x')) + QLatin1Char('.');
    QString hosts;
    // A piece is 6 + 100 + 1 = 107 characters, and pieces are added until the text is over the
    // limit. With the 2,048 that the sheet names, that takes twenty pieces, or 2140 characters.
    // The host in each is short, so only the total can be the reason for the refusal.
    while (hosts.size() <= kMaxSiteLength)
        hosts += QStringLiteral("a.com/") + QString(100, QLatin1Char('p')) + QLatin1Char(' ');
    EXPECT_FALSE(readSiteEntry(hosts).canAdd());
    EXPECT_FALSE(addSite(settings, hosts, RuleScope::Always));
    // The total here is just 308 characters, far below the limit on the text, so it is the host
    // that is refused.
    EXPECT_FALSE(addSite(settings, label + label + label + label + label + QStringLiteral("com"),
                         RuleScope::Always))
        << "a host of more than 253 characters";
    // A refused entry must leave the stored list as long as it was.
    EXPECT_EQ(settings.rules().size(), before);
    EXPECT_TRUE(siteLimitsText().contains(QStringLiteral("253")));
    EXPECT_TRUE(siteLimitsText().contains(QStringLiteral("2,048")));
}

// What the sheet adds is what the list keeps: a long entry's name shortened with its mark, and
// no rule past the list's limit.
TEST(AddSiteTest, WhatIsAddedIsKeptAsItIsShown) {
    FakeDesk desk;
    DeskSettings& settings = desk.core.settings();
    QString long_;
    // Each piece is 12 + 80 + 1 = 93 characters, so the loop stops after seventeen, at 1581. That
    // is short enough to be added and too long for a name.
    while (long_.size() < 1500)
        long_ += QStringLiteral("example.com/") + QString(80, QLatin1Char('p')) + QLatin1Char(' ');
    const auto id = addSite(settings, long_, RuleScope::Always);
    ASSERT_TRUE(id);
    const SiteRule added = settings.rules().back();
    EXPECT_EQ(added.id, *id);
    EXPECT_EQ(added.name.size(), SiteRule::kMaxNameLength);
    // U+2026 is the ellipsis. It counts towards kMaxNameLength, so the shortened name is exactly
    // that long with its mark.
    EXPECT_TRUE(added.name.endsWith(QChar(0x2026)));
    EXPECT_EQ(added.pattern, cleanedSite(long_)) << "the pattern is kept whole";

    QList<SiteRule> full;
    // Fills the list to its last free place with rules numbered from 0, so the last pattern tells
    // how many there are: "r9999.com" is the ten-thousandth.
    for (int i = 0; i < SiteRule::kMaxRules; ++i)
        full << SiteRule::make(QStringLiteral("r"), QStringLiteral("r%1.com").arg(i), true,
                               RuleScope::Always);
    settings.setRules(full);
    EXPECT_FALSE(addSite(settings, QStringLiteral("one-more.com"), RuleScope::Always));
    EXPECT_EQ(settings.rules().size(), SiteRule::kMaxRules);
    // The full list keeps its own last rule; the new one is not put in its place.
    EXPECT_EQ(settings.rules().back().pattern, QStringLiteral("r9999.com"));
}

// What the sheet stores for a host typed in Unicode closes the page a browser reports.
TEST(AddSiteTest, AUnicodeHostClosesThePageInEitherForm) {
    FakeDesk desk;
    DeskSettings& settings = desk.core.settings();
    // Clears the built-in rules, so that a match below can only come from the rule added here.
    settings.setRules({});
    ASSERT_TRUE(addSite(settings, QStringLiteral("b\u00fccher.de/neu?page=2"), RuleScope::Always));
    for (const char* address : {"https://xn--bcher-kva.de/neu/liste", "https://www.b\xc3\xbc"
                                                                      "cher.de/neu?page=3"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(settings.matchingRule(QUrl(QString::fromUtf8(address)), false));
    }
    // The same host with another path stays open, so it is the path and not just the host that is
    // compared.
    EXPECT_FALSE(
        settings.matchingRule(QUrl(QStringLiteral("https://xn--bcher-kva.de/alt")), false));
}

// Covers both outcomes of addSite(): text that cleans to nothing returns no id and writes nothing,
// while a real entry goes to the end of the list and writes the rules key once.
TEST(AddSiteTest, AddsOneEnabledRuleLastAndNothingForAnEmptyText) {
    FakeDesk desk;
    DeskSettings& settings = desk.core.settings();
    const QList<SiteRule> before = settings.rules();
    desk.platform.preferences.clearLog();

    EXPECT_FALSE(addSite(settings, QStringLiteral(" / "), RuleScope::Focus));
    EXPECT_EQ(settings.rules(), before);
    EXPECT_TRUE(desk.platform.preferences.log().isEmpty());

    const auto id = addSite(settings, QStringLiteral("WWW.Example.com/Feed/"), RuleScope::Focus);
    ASSERT_TRUE(id);
    ASSERT_EQ(settings.rules().size(), before.size() + 1);
    const SiteRule& added = settings.rules().last();
    EXPECT_EQ(added.id, *id);
    EXPECT_EQ(added.name, QStringLiteral("example.com/feed"));
    EXPECT_EQ(added.pattern, added.name);
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.scope, RuleScope::Focus);
    EXPECT_FALSE(added.detail);
    EXPECT_EQ(desk.platform.preferences.writtenKeys(), QStringList{QStringLiteral("rules")});
    // No duplicate check: the same text twice is two rules.
    addSite(settings, QStringLiteral("example.com/feed"), RuleScope::Always);
    EXPECT_EQ(settings.rules().size(), before.size() + 2);
}

// The field whole is the setting for closing whole sites during focus; detail may be left out and
// is then empty.
struct SubtitleCase {
    const char* name;
    RuleScope scope;
    bool whole;
    std::optional<QString> detail;
    const char* pattern;
    const char* subtitle;
};

// The choices are tried in order. The whole-site text wins, but only for a focus rule; then comes
// the rule's own detail; last is the first piece of the pattern. For "  a.com/x$ b.com" that piece
// is "a.com/x$", shown without its "$". A comma does not end a piece, so "a.com,b.com" is shown in
// full.
TEST(SiteRowsTest, SubtitleIsTheWholeSiteTheDetailOrTheFirstPiece) {
    const QString detail = QStringLiteral("Videos stay open");
    const SubtitleCase cases[] = {
        {.name = "focus whole",
         .scope = RuleScope::Focus,
         .whole = true,
         .detail = detail,
         .pattern = "a.com",
         .subtitle = "The whole site"},
        {.name = "always ignores whole",
         .scope = RuleScope::Always,
         .whole = true,
         .pattern = "a.com",
         .subtitle = "a.com"},
        {.name = "detail",
         .scope = RuleScope::Focus,
         .whole = false,
         .detail = detail,
         .pattern = "a.com",
         .subtitle = "Videos stay open"},
        {.name = "first piece, no $",
         .scope = RuleScope::Always,
         .whole = false,
         .pattern = "  a.com/x$ b.com",
         .subtitle = "a.com/x"},
        {.name = "commas stay",
         .scope = RuleScope::Always,
         .whole = false,
         .pattern = "a.com,b.com",
         .subtitle = "a.com,b.com"},
        {.name = "empty",
         .scope = RuleScope::Always,
         .whole = false,
         .pattern = "",
         .subtitle = ""},
    };
    for (const SubtitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SiteRule rule = SiteRule::make(QStringLiteral("n"), QString::fromLatin1(c.pattern), true,
                                       c.scope, c.detail);
        EXPECT_EQ(ruleSubtitle(rule, c.whole), QString::fromLatin1(c.subtitle));
    }
}

// A list with the scopes interleaved, and its store's log cleared.
class RuleListTest : public ::testing::Test {
protected:
    // The stored order is a1, f1, a2, f2, so a row's number differs from its rule's place in the
    // list: the second "always" row is a2, at index 2. Code that mixed up the two would change the
    // wrong rule.
    void SetUp() override {
        a1 = SiteRule::make(QStringLiteral("A1"), QStringLiteral("a1.com"));
        f1 = SiteRule::make(QStringLiteral("F1"), QStringLiteral("f1.com"), true, RuleScope::Focus);
        a2 = SiteRule::make(QStringLiteral("A2"), QStringLiteral("a2.com"));
        f2 = SiteRule::make(QStringLiteral("F2"), QStringLiteral("f2.com"), true, RuleScope::Focus);
        settings().setRules({a1, f1, a2, f2});
        // setRules() writes to the store as well, and the tests want to see just the writes that
        // follow.
        desk.platform.preferences.clearLog();
    }
    DeskSettings& settings() { return desk.core.settings(); }
    // Reduces rows to their ids, so that order and membership can be compared without the texts.
    static QList<QUuid> ids(const QList<SiteRowInfo>& rows) {
        QList<QUuid> out;
        for (const auto& r : rows)
            out << r.id;
        return out;
    }

    FakeDesk desk;
    // Copies of the stored rules, kept for their ids after the list has changed.
    SiteRule a1, f1, a2, f2;
};

// A scope's rows are its rules picked out of the mixed list with their order kept. The whole-site
// setting changes the text of the focus rows and leaves the others alone.
TEST_F(RuleListTest, RowsFollowTheStoredOrderOfTheirScope) {
    EXPECT_EQ(ids(siteRows(settings(), RuleScope::Always)), (QList<QUuid>{a1.id, a2.id}));
    EXPECT_EQ(ids(siteRows(settings(), RuleScope::Focus)), (QList<QUuid>{f1.id, f2.id}));
    settings().setFocusWholeSites(true);
    EXPECT_EQ(siteRows(settings(), RuleScope::Focus)[0].subtitle, QStringLiteral("The whole site"));
    EXPECT_EQ(siteRows(settings(), RuleScope::Always)[0].subtitle, QStringLiteral("a1.com"));
    // With no rule of a scope left, its rows are simply empty.
    settings().setRules({f1});
    EXPECT_TRUE(siteRows(settings(), RuleScope::Always).isEmpty());
}

// Rows are a snapshot and can be older than the list they came from. They carry the rule's id for
// that reason, and an action looks the rule up again by it.
TEST_F(RuleListTest, ARowActsOnItsRuleByIdAfterTheListChanged) {
    const QList<SiteRowInfo> drawn = siteRows(settings(), RuleScope::Always);
    // The list changes under the drawn rows: a rule comes in at the front.
    const SiteRule front = SiteRule::make(QStringLiteral("New"), QStringLiteral("new.com"));
    // The list is now New, a1, f1, a2, f2. The drawn row 1 is a2, which has moved to index 3,
    // while a1 is now at index 1.
    settings().setRules(QList<SiteRule>{front} + settings().rules());

    ASSERT_TRUE(setRuleEnabled(settings(), drawn[1].id, false));
    const QList<SiteRule>& rules = settings().rules();
    ASSERT_EQ(rules.size(), 5);
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_TRUE(rules[1].enabled) << "the rule now at the row's old position stays as it was";
    EXPECT_EQ(rules[3].id, a2.id);
    EXPECT_FALSE(rules[3].enabled);

    // A rule gone since the row was drawn: nothing written, nothing else removed.
    settings().setRules({f1, a2, f2});
    // The setRules() above was a write of its own; without this the check for an empty log would
    // fail.
    desk.platform.preferences.clearLog();
    EXPECT_FALSE(setRuleEnabled(settings(), drawn[0].id, false));
    // The drawn row 0 was a1, which is no longer in the list. Both calls report false, and the
    // three rules that are left stay.
    EXPECT_FALSE(removeRule(settings(), drawn[0].id));
    EXPECT_EQ(settings().rules().size(), 3);
    EXPECT_TRUE(desk.platform.preferences.log().isEmpty());
}

TEST_F(RuleListTest, RemovingTakesEveryRuleWithThatIdAndKeepsTheOrder) {
    // A copy takes the id along, so the list below holds two rules with one id, and not next to
    // each other.
    SiteRule twin = a2;
    twin.name = QStringLiteral("twin");
    settings().setRules({a1, a2, f1, twin, f2});
    desk.platform.preferences.clearLog();

    ASSERT_TRUE(removeRule(settings(), a2.id));
    EXPECT_EQ(settings().rules(), (QList<SiteRule>{a1, f1, f2}));
    EXPECT_EQ(desk.platform.preferences.writtenKeys(), QStringList{QStringLiteral("rules")});
    // Reads the stored bytes back, so what would be loaded at the next start is checked and not
    // just the list in memory.
    EXPECT_EQ(decodeRules(*desk.platform.preferences.data(QStringLiteral("rules"))),
              settings().rules());
}

// The model shows one scope and answers a change in the smallest way that fits: dataChanged for
// one row when the rows are the same, and a reset when they are others.
TEST_F(RuleListTest, TheListModelFollowsTheRulesAndRedrawsOnlyTheRowThatChanged) {
    SiteRowsModel model(settings(), RuleScope::Always);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("A2"));
    EXPECT_EQ(model.index(1).data(SiteRowsModel::IdRole).toUuid(), a2.id);
    EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(model.index(1)) & Qt::ItemIsUserCheckable);

    // The spies come after the model is built, so they count just the changes made below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The click is made on row 1 of the model and must reach index 2 of the stored list, because
    // f1 lies between the two "always" rules.
    ASSERT_TRUE(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(desk.platform.preferences.writtenKeys(), QStringList{QStringLiteral("rules")});
    EXPECT_FALSE(settings().rules()[2].enabled) << "A2, found by its id";
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Another list: the rows are made anew.
    settings().setRules({f1, a2});
    // a1 is gone and a2 has moved up to row 0, which a change of single rows could not tell the
    // view.
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(SiteRowsModel::IdRole).toUuid(), a2.id);
    // The position counts the model's own rows. Row 0 is a2, though f1 is first in the stored
    // list, and f1 is still there afterwards.
    EXPECT_TRUE(model.removeRuleAt(0));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(settings().rules(), QList<SiteRule>{f1});
}

// Restoring replaces the list instead of adding to it: the fixture's four rules and the one added
// here are gone. The order is part of the check, with the short-video rules before the feeds.
TEST_F(RuleListTest, RestoreBringsBackExactlyTheBuiltInRulesOfBothScopes) {
    addSite(settings(), QStringLiteral("mine.com"), RuleScope::Always);
    restoreDefaultRules(settings());
    const QList<SiteRule> builtIn = SiteRule::shortVideoDefaults() + SiteRule::feedDefaults();
    EXPECT_EQ(settings().rules(), builtIn);
    EXPECT_EQ(decodeRules(*desk.platform.preferences.data(QStringLiteral("rules"))), builtIn);
}

// An id that no breed has falls back to the first breed, so the sentence always has a name in it.
// With the guard off the text names no cat.
TEST(PaneTextsTest, BlockingHeaderNamesTheCatOnlyWhileGuarding) {
    const QString first = CatBreed::all().first().name;
    const CatBreed& second = CatBreed::all().at(1);
    EXPECT_EQ(blockingHeaderText(true, second.id),
              second.name + QStringLiteral(" closes these the moment you open them."));
    EXPECT_EQ(blockingHeaderText(true, QStringLiteral("zzz")),
              first + QStringLiteral(" closes these the moment you open them."));
    EXPECT_EQ(blockingHeaderText(false, second.id),
              QStringLiteral("The guard is off: nothing gets closed."));
    EXPECT_EQ(stareSubtitle(second.id), QStringLiteral("Leave on your own in time and ") +
                                            second.name + QStringLiteral(" does a happy hop."));
}

// The stored seconds, the choices the picker should offer for them and the one it should select.
struct WarningCase {
    const char* name;
    double stored;
    QList<qint64> options;
    qint64 selected;
};

// The fraction is dropped, so 1.5 selects 1 and 0.9 selects 0. A whole number outside the usual
// six is put in at its sorted place, as 4 between 3 and 5, so the picker can show what is really
// stored. Values that can't become a whole number don't add a choice: NaN and minus infinity
// select 0, plus infinity and 1e300 select 10.
TEST(PaneTextsTest, WarningPickerShowsTheStoredWholeSeconds) {
    const QList<qint64> six{0, 1, 2, 3, 5, 10};
    const WarningCase cases[] = {
        {.name = "2", .stored = 2.0, .options = six, .selected = 2},
        {.name = "4", .stored = 4.0, .options = {0, 1, 2, 3, 4, 5, 10}, .selected = 4},
        {.name = "7", .stored = 7.0, .options = {0, 1, 2, 3, 5, 7, 10}, .selected = 7},
        {.name = "0.5", .stored = 0.5, .options = six, .selected = 0},
        {.name = "1.5", .stored = 1.5, .options = six, .selected = 1},
        {.name = "0.9", .stored = 0.9, .options = six, .selected = 0},
        {.name = "-3", .stored = -3.0, .options = {-3, 0, 1, 2, 3, 5, 10}, .selected = -3},
        {.name = "12", .stored = 12.0, .options = {0, 1, 2, 3, 5, 10, 12}, .selected = 12},
        {.name = "nan", .stored = std::nan(""), .options = six, .selected = 0},
        {.name = "+inf",
         .stored = std::numeric_limits<double>::infinity(),
         .options = six,
         .selected = 10},
        {.name = "-inf",
         .stored = -std::numeric_limits<double>::infinity(),
         .options = six,
         .selected = 0},
        {.name = "1e300", .stored = 1e300, .options = six, .selected = 10},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The choices and the selection come from one call, so the selected value is among the
        // options in each case of the table.
        const WarningOptions o = warningOptions(c.stored);
        EXPECT_EQ(o.options, c.options);
        EXPECT_EQ(o.selected, c.selected);
    }
    EXPECT_EQ(warningLabel(0), QStringLiteral("None, close at once"));
    EXPECT_EQ(warningLabel(1), QStringLiteral("1 second"));
    EXPECT_EQ(warningLabel(5), QStringLiteral("5 seconds"));
    // A negative value can be selected, as the table shows, so it needs a label too; it takes the
    // plural.
    EXPECT_EQ(warningLabel(-3), QStringLiteral("-3 seconds"));
    EXPECT_EQ(minuteLabel(0), QStringLiteral("No limit"));
    EXPECT_EQ(minuteLabel(25), QStringLiteral("25 min"));
}

// A stored value that is not among the choices selects none of them and is not moved to the
// nearest. Even 150.0000001 gives no index.
TEST(PaneTextsTest, ChoicesSelectOnlyExactStoredValues) {
    EXPECT_EQ(catSizeIndex(175), std::nullopt);
    EXPECT_EQ(catSizeIndex(200), 2);
    EXPECT_EQ(catSizeIndex(150.0000001), std::nullopt);
    EXPECT_EQ(minuteIndex(40), std::nullopt);
    // The place of 0, the "No limit" choice, is looked up in the list, so the test holds if the
    // choices are put in another order.
    EXPECT_EQ(minuteIndex(0), focusLengthChoices().indexOf(0));
    EXPECT_EQ(catGridIndex(QStringLiteral("zzz")), std::nullopt);
    EXPECT_EQ(catGridIndex(CatBreed::all().at(3).id), 3);
    EXPECT_EQ(catCellHelp(CatBreed::all().first().id),
              CatBreed::all().first().name + QStringLiteral(": ") + CatBreed::all().first().kind);
    // Seven cells of 52 take 364 of the 444, which leaves 80 for the space around them; ten cells
    // of 46 take 460 of the 576 and leave 116.
    EXPECT_EQ(catGridWidth(7, 52), 444);
    EXPECT_EQ(catGridWidth(10, 46), 576);
}

// The state before, the state the user asks for, whether the system agrees, and what the switch
// should then show and have called.
struct LoginCase {
    const char* name;
    bool initially;
    bool flipTo;
    bool succeeds;
    bool shows;
    QStringList calls;
};

// The switch shows the state that came of the change and not the one asked for: a refused "on"
// stays off and a refused "off" stays on. Asking for the state it already has makes no call at
// all.
TEST(LoginSwitchTest, ShowsWhatCameOfTheChangeAndAsksOnce) {
    const LoginCase cases[] = {
        {.name = "on ok",
         .initially = false,
         .flipTo = true,
         .succeeds = true,
         .shows = true,
         .calls = {QStringLiteral("register")}},
        {.name = "on refused",
         .initially = false,
         .flipTo = true,
         .succeeds = false,
         .shows = false,
         .calls = {QStringLiteral("register")}},
        {.name = "off ok",
         .initially = true,
         .flipTo = false,
         .succeeds = true,
         .shows = false,
         .calls = {QStringLiteral("unregister")}},
        {.name = "off refused",
         .initially = true,
         .flipTo = false,
         .succeeds = false,
         .shows = true,
         .calls = {QStringLiteral("unregister")}},
        {.name = "already on",
         .initially = true,
         .flipTo = true,
         .succeeds = true,
         .shows = true,
         .calls = {}},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoginItem item;
        item.enabled = c.initially;
        // One value for both directions, as a case makes at most one of the two calls.
        item.registerSucceeds = item.unregisterSucceeds = c.succeeds;
        item.failure = QStringLiteral("~/.config/autostart is a file, not a folder.");
        // Made after the item is set up, since the switch must start from the state the item
        // already has.
        LoginSwitch sw(item);
        EXPECT_EQ(sw.isOn(), c.initially);
        EXPECT_EQ(sw.userSet(c.flipTo), c.shows);
        EXPECT_EQ(sw.isOn(), c.shows);
        // Comparing the whole list also catches a second try after a refusal or a call in the
        // wrong direction.
        EXPECT_EQ(item.calls, c.calls);
        // A refused change says why; a change that went through says nothing.
        EXPECT_EQ(sw.failure().endsWith(item.failure), !c.succeeds) << sw.failure().toStdString();
    }
}

} // namespace
