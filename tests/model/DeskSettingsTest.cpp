/*
 * Checks how settings are loaded from a preference store, migrated, changed and written back. The
 * fixture holds a fake store that outlives the settings object: a test seeds values, builds the
 * settings over them, then looks at the fields and at the log of writes. Seeding has to come
 * before the settings are built, because loading and migration happen at that point. Building them
 * a second time over the same store plays the part of a restart. Much of the checking is done by
 * tables of cases whose scenario text becomes part of the test's name.
 */
#include "model/DeskSettings.h"

#include "FakePreferences.h"
#include "LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {
// NaN compares false with every number, itself included, so a range check or clamp made of plain
// comparisons can let it through. That is why the numeric tables below have rows for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Some tests keep these bytes and compare them with the store afterwards, to show that a stored
// list was not rewritten.
QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Leaves out the id and the enabled flag, so a list seeded with these objects also relies on the
// reader to fill in what is absent.
QJsonObject ruleObject(const QString& name, const QString& pattern, const QString& scope) {
    return QJsonObject{{"name", name}, {"pattern", pattern}, {"scope", scope}};
}

// Seeded rules carry no ids, so whole rules cannot be compared with a list written out in a test.
// The patterns alone show which rules are there and in what order.
QStringList patternsOf(const QList<SiteRule>& rules) {
    QStringList out;
    for (const auto& r : rules)
        out << r.pattern;
    return out;
}

class DeskSettingsTest : public ::testing::Test {
protected:
    // The new object is built before the assignment destroys the previous one, so for a moment
    // both exist over the same store. A reference returned by an earlier call dangles afterwards:
    // copy what is needed from the old settings before calling this again.
    DeskSettings& start() {
        settings = std::make_unique<DeskSettings>(store);
        return *settings;
    }

    // Passing nullopt leaves the version key out of the store altogether, which is a different
    // case from seeding a version of 0 even though both count as zero when loaded.
    void seedRules(const QJsonArray& array, std::optional<qint64> version) {
        store.seed("rules", json(array));
        if (version)
            store.seed("rulesVersion", *version);
    }

    // The list as stored, read back with the list reader.
    std::optional<QList<SiteRule>> storedRules() const {
        // Without data under the key the result is an empty optional, which is unequal to every
        // list, the empty one included. Comparing it with the rules in memory therefore fails when
        // nothing was written.
        const auto data = store.data("rules");
        return data ? decodeRules(*data) : std::nullopt;
    }

    // The log has an entry for each write, repeated ones too, so setting the same value twice
    // counts as 2. Seeding does not go into it, and clearLog starts the count afresh.
    int writesOf(const QString& key) const {
        return static_cast<int>(store.writtenKeys().count(key));
    }

    // Declared before the settings, because members are destroyed in reverse order and the
    // settings are built over this store. Swapping the two would leave the settings without their
    // store while they are being destroyed.
    FakePreferences store;
    std::unique_ptr<DeskSettings> settings;
};

// ---- start-up ----------------------------------------------------------------------------

TEST_F(DeskSettingsTest, FreshInstallationHasEveryDefaultAndWritesOnlyTheRulesVersion) {
    auto& s = start();
    EXPECT_EQ(s.breed(), "nori");
    EXPECT_EQ(s.catSize(), 150.0);
    EXPECT_TRUE(s.alwaysOnTop());
    EXPECT_FALSE(s.catHidden());
    EXPECT_TRUE(s.guardOn());
    EXPECT_EQ(s.warningSeconds(), 1.0);
    EXPECT_EQ(s.rules(), SiteRule::defaultRules());
    EXPECT_FALSE(s.didOnboard());
    EXPECT_TRUE(s.quietOnCalls());
    EXPECT_FALSE(s.focusWholeSites());
    EXPECT_TRUE(s.shareUsage());
    EXPECT_EQ(s.savedHome(), std::nullopt);
    EXPECT_EQ(s.awayAfter(), 90.0);

    // One entry shows that loading stored no default. Writing the version even here matters: an
    // absent version counts as 0, so a list saved later would otherwise go through the migrations
    // at the next start.
    ASSERT_EQ(store.log().size(), 1);
    EXPECT_EQ(store.log()[0].key, "rulesVersion");
    EXPECT_EQ(store.log()[0].value, std::optional<PrefValue>(qint64(4)));
    EXPECT_EQ(store.keys(), QStringList{"rulesVersion"});
}

// One row seeds a single key and reads a single getter. The two are named separately and have to
// belong together: with the wrong getter the row would look at an untouched default and could pass
// without testing anything. QVariant lets numbers, Bools and text share the table.
struct TypeCase {
    const char* scenario;
    QString key;
    PrefValue stored;
    std::function<QVariant(const DeskSettings&)> field;
    QVariant expected;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class StoredTypeCase : public DeskSettingsTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(StoredTypeCase, TakesAStoredValueOnlyWhenItsTypeFits) {
    const auto& c = GetParam();
    // The value has to be in the store before start() on the next line, since the settings read it
    // while they are being built.
    store.seed(c.key, c.stored);
    EXPECT_EQ(c.field(start()), c.expected);
    // Reading never rewrites the stored value, whatever it holds.
    EXPECT_FALSE(store.writtenKeys().contains(c.key));
}

// These readers are named functions and not lambdas because both the type table and the setter
// table use them.
QVariant catSize(const DeskSettings& s) {
    return s.catSize();
}
QVariant warning(const DeskSettings& s) {
    return s.warningSeconds();
}
QVariant onTop(const DeskSettings& s) {
    return s.alwaysOnTop();
}
QVariant quiet(const DeskSettings& s) {
    return s.quietOnCalls();
}
QVariant share(const DeskSettings& s) {
    return s.shareUsage();
}
QVariant hidden(const DeskSettings& s) {
    return s.catHidden();
}
QVariant onboarded(const DeskSettings& s) {
    return s.didOnboard();
}
QVariant wholeSites(const DeskSettings& s) {
    return s.focusWholeSites();
}
QVariant breed(const DeskSettings& s) {
    return s.breed();
}

// Numbers pass two steps. A value of the wrong type, or one that makes no sense, gives the
// default; a usable one is then held to the range. For catSize, -80 is not above zero and gives
// 150, while 5 is a real size and is raised to 110, and 5000 is lowered to 280. For warningSeconds
// zero is valid, so -3 becomes 0, but minus infinity gives the default of 1. An integer 0 for
// alwaysOnTop gives true because it is refused and the default stands, whereas catHidden converts
// 1 or "YES" to true.
INSTANTIATE_TEST_SUITE_P(DeskSettings, StoredTypeCase,
                         ::testing::Values(
                             // Numbers: an integer or a double; anything else is the default.
                             TypeCase{.scenario = "CatSizeDouble",
                                      .key = "catSize",
                                      .stored = 110.5,
                                      .field = catSize,
                                      .expected = 110.5},
                             TypeCase{.scenario = "CatSizeInteger",
                                      .key = "catSize",
                                      .stored = qint64(200),
                                      .field = catSize,
                                      .expected = 200.0},
                             TypeCase{.scenario = "CatSizeText",
                                      .key = "catSize",
                                      .stored = QString("200"),
                                      .field = catSize,
                                      .expected = 150.0},
                             TypeCase{.scenario = "CatSizeBool",
                                      .key = "catSize",
                                      .stored = true,
                                      .field = catSize,
                                      .expected = 150.0},
                             TypeCase{.scenario = "CatSizeData",
                                      .key = "catSize",
                                      .stored = QByteArray("200"),
                                      .field = catSize,
                                      .expected = 150.0},
                             // The cat's arithmetic needs a finite size above zero.
                             TypeCase{.scenario = "CatSizeZero",
                                      .key = "catSize",
                                      .stored = 0.0,
                                      .field = catSize,
                                      .expected = 150.0},
                             TypeCase{.scenario = "CatSizeNegative",
                                      .key = "catSize",
                                      .stored = qint64(-80),
                                      .field = catSize,
                                      .expected = 150.0},
                             TypeCase{.scenario = "CatSizeNaN",
                                      .key = "catSize",
                                      .stored = kNaN,
                                      .field = catSize,
                                      .expected = 150.0},
                             TypeCase{.scenario = "CatSizeInfinite",
                                      .key = "catSize",
                                      .stored = kInf,
                                      .field = catSize,
                                      .expected = 150.0},
                             // A real size is held to what the pickers offer.
                             TypeCase{.scenario = "CatSizeHuge",
                                      .key = "catSize",
                                      .stored = 5000.0,
                                      .field = catSize,
                                      .expected = 280.0},
                             TypeCase{.scenario = "CatSizeBillion",
                                      .key = "catSize",
                                      .stored = 1e9,
                                      .field = catSize,
                                      .expected = 280.0},
                             TypeCase{.scenario = "CatSizeTiny",
                                      .key = "catSize",
                                      .stored = qint64(5),
                                      .field = catSize,
                                      .expected = 110.0},
                             TypeCase{.scenario = "CatSizeLargestOffered",
                                      .key = "catSize",
                                      .stored = 280.0,
                                      .field = catSize,
                                      .expected = 280.0},
                             TypeCase{.scenario = "WarningDouble",
                                      .key = "warningSeconds",
                                      .stored = 2.5,
                                      .field = warning,
                                      .expected = 2.5},
                             TypeCase{.scenario = "WarningInteger",
                                      .key = "warningSeconds",
                                      .stored = qint64(3),
                                      .field = warning,
                                      .expected = 3.0},
                             TypeCase{.scenario = "WarningZeroKept",
                                      .key = "warningSeconds",
                                      .stored = 0.0,
                                      .field = warning,
                                      .expected = 0.0},
                             // Within the picker's choices, 0 to 10 seconds.
                             TypeCase{.scenario = "WarningBillion",
                                      .key = "warningSeconds",
                                      .stored = 1e9,
                                      .field = warning,
                                      .expected = 10.0},
                             TypeCase{.scenario = "WarningJustBeyondTheChoices",
                                      .key = "warningSeconds",
                                      .stored = qint64(11),
                                      .field = warning,
                                      .expected = 10.0},
                             TypeCase{.scenario = "WarningNegative",
                                      .key = "warningSeconds",
                                      .stored = -3.0,
                                      .field = warning,
                                      .expected = 0.0},
                             TypeCase{.scenario = "WarningText",
                                      .key = "warningSeconds",
                                      .stored = QString("2"),
                                      .field = warning,
                                      .expected = 1.0},
                             TypeCase{.scenario = "WarningNaN",
                                      .key = "warningSeconds",
                                      .stored = kNaN,
                                      .field = warning,
                                      .expected = 1.0},
                             TypeCase{.scenario = "WarningInfinite",
                                      .key = "warningSeconds",
                                      .stored = -kInf,
                                      .field = warning,
                                      .expected = 1.0},
                             // Type-checked Bools take only a Bool.
                             TypeCase{.scenario = "OnTopFalse",
                                      .key = "alwaysOnTop",
                                      .stored = false,
                                      .field = onTop,
                                      .expected = false},
                             TypeCase{.scenario = "OnTopIntegerZero",
                                      .key = "alwaysOnTop",
                                      .stored = qint64(0),
                                      .field = onTop,
                                      .expected = true},
                             TypeCase{.scenario = "OnTopText",
                                      .key = "alwaysOnTop",
                                      .stored = QString("no"),
                                      .field = onTop,
                                      .expected = true},
                             TypeCase{.scenario = "QuietFalse",
                                      .key = "quietOnCalls",
                                      .stored = false,
                                      .field = quiet,
                                      .expected = false},
                             TypeCase{.scenario = "QuietDoubleZero",
                                      .key = "quietOnCalls",
                                      .stored = 0.0,
                                      .field = quiet,
                                      .expected = true},
                             TypeCase{.scenario = "ShareFalse",
                                      .key = "shareUsage",
                                      .stored = false,
                                      .field = share,
                                      .expected = false},
                             TypeCase{.scenario = "ShareText",
                                      .key = "shareUsage",
                                      .stored = QString("false"),
                                      .field = share,
                                      .expected = true},
                             // The store's plain Bool read converts.
                             TypeCase{.scenario = "HiddenTrue",
                                      .key = "catHidden",
                                      .stored = true,
                                      .field = hidden,
                                      .expected = true},
                             TypeCase{.scenario = "HiddenInteger",
                                      .key = "catHidden",
                                      .stored = qint64(1),
                                      .field = hidden,
                                      .expected = true},
                             TypeCase{.scenario = "HiddenTextYes",
                                      .key = "catHidden",
                                      .stored = QString("YES"),
                                      .field = hidden,
                                      .expected = true},
                             TypeCase{.scenario = "HiddenData",
                                      .key = "catHidden",
                                      .stored = QByteArray("1"),
                                      .field = hidden,
                                      .expected = false},
                             TypeCase{.scenario = "OnboardedInteger",
                                      .key = "didOnboard",
                                      .stored = qint64(2),
                                      .field = onboarded,
                                      .expected = true},
                             TypeCase{.scenario = "OnboardedDoubleZero",
                                      .key = "didOnboard",
                                      .stored = 0.0,
                                      .field = onboarded,
                                      .expected = false},
                             TypeCase{.scenario = "WholeSitesText",
                                      .key = "focusWholeSites",
                                      .stored = QString("true"),
                                      .field = wholeSites,
                                      .expected = true},
                             TypeCase{.scenario = "BreedText",
                                      .key = "breed",
                                      .stored = QString("kazu"),
                                      .field = breed,
                                      .expected = QString("kazu")},
                             TypeCase{.scenario = "BreedNumber",
                                      .key = "breed",
                                      .stored = qint64(5),
                                      .field = breed,
                                      .expected = QString("nori")}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// nullopt means that the key is not seeded at all. That is kept apart from a key holding a value
// of the wrong type, which is why the fields are optional store values and not optional Bools.
struct GuardCase {
    const char* scenario;
    std::optional<PrefValue> guardOn;
    std::optional<PrefValue> guardMode;
    bool expected;
};

class GuardOnCase : public DeskSettingsTest, public ::testing::WithParamInterface<GuardCase> {};

// The answer is settled in order: a Bool under guardOn decides; failing that, the exact text "off"
// under guardMode turns the guard off; in the remaining cases it is on. A guardOn of another type
// is passed over as if it were absent, not converted.
TEST_P(GuardOnCase, GuardModeDecidesOnlyWithoutABoolGuardOn) {
    const auto& c = GetParam();
    if (c.guardOn)
        store.seed("guardOn", *c.guardOn);
    if (c.guardMode)
        store.seed("guardMode", *c.guardMode);
    EXPECT_EQ(start().guardOn(), c.expected);
}

// Two rows show that passing over. With guardOn = 1 and guardMode = "off" the result is false,
// where a conversion of the 1 would have given true. With guardOn = "true" as text and no
// guardMode the result is true, but by the default and not by the text.
INSTANTIATE_TEST_SUITE_P(DeskSettings, GuardOnCase,
                         ::testing::Values(GuardCase{.scenario = "NeitherKey",
                                                     .guardOn = std::nullopt,
                                                     .guardMode = std::nullopt,
                                                     .expected = true},
                                           GuardCase{.scenario = "ModeOff",
                                                     .guardOn = std::nullopt,
                                                     .guardMode = QString("off"),
                                                     .expected = false},
                                           GuardCase{.scenario = "ModeOtherText",
                                                     .guardOn = std::nullopt,
                                                     .guardMode = QString("guard"),
                                                     .expected = true},
                                           GuardCase{.scenario = "ModeOffCapitalised",
                                                     .guardOn = std::nullopt,
                                                     .guardMode = QString("OFF"),
                                                     .expected = true},
                                           GuardCase{.scenario = "ModeNotText",
                                                     .guardOn = std::nullopt,
                                                     .guardMode = qint64(0),
                                                     .expected = true},
                                           GuardCase{.scenario = "GuardOnFalse",
                                                     .guardOn = false,
                                                     .guardMode = std::nullopt,
                                                     .expected = false},
                                           GuardCase{.scenario = "GuardOnWinsOverMode",
                                                     .guardOn = true,
                                                     .guardMode = QString("off"),
                                                     .expected = true},
                                           GuardCase{.scenario = "GuardOnIntegerIsAbsent",
                                                     .guardOn = qint64(1),
                                                     .guardMode = QString("off"),
                                                     .expected = false},
                                           GuardCase{.scenario = "GuardOnTextIsAbsent",
                                                     .guardOn = QString("true"),
                                                     .guardMode = std::nullopt,
                                                     .expected = true}),
                         [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(DeskSettingsTest, GuardModeStaysAndTheSwitchDecidesOnceUsed) {
    store.seed("guardMode", QString("off"));
    EXPECT_FALSE(start().guardOn());
    // This writes a Bool under guardOn and leaves guardMode at "off". The second start below then
    // finds both keys and has to let the Bool win, or the user's choice would be lost with a
    // restart.
    settings->setGuardOn(true);
    EXPECT_EQ(store.text("guardMode"), QString("off"));
    EXPECT_FALSE(store.writtenKeys().contains("guardMode"));
    EXPECT_TRUE(start().guardOn());
}

// ---- the rule list and its migration -------------------------------------------------------

TEST_F(DeskSettingsTest, VersionTwoDropsBareFeedHostsAndAppendsMissingFeedRules) {
    // Taken from the built-in list and not typed out, so the seeded rule still matches a built-in
    // one exactly when the wording of that pattern changes. An exact match is what keeps a second
    // copy from being appended.
    const QString xPattern = SiteRule::feedDefaults().at(2).pattern;
    // The four rules take different paths. youtube.com with focus scope is a bare feed host and is
    // dropped. reddit.com is one too, but its scope is always, so it stays. The rule with the
    // built-in pattern stays and stops that built-in from being appended. example.com has nothing
    // to do with feeds.
    seedRules({ruleObject("Mine", "example.com", "always"),
               ruleObject("Old YouTube", "youtube.com", "focus"),
               ruleObject("Bare but always", "reddit.com", "always"),
               ruleObject("My X", xPattern, "focus")},
              2);
    const auto& rules = start().rules();

    // The survivors keep their order and come first; the missing built-ins follow in their own
    // order. That puts the first appended rule at index 3, which the comparison below counts on.
    QStringList expected{"example.com", "reddit.com", xPattern};
    QList<SiteRule> appended;
    for (const auto& r : SiteRule::feedDefaults())
        if (r.pattern != xPattern)
            appended << r;
    expected << patternsOf(appended);
    EXPECT_EQ(patternsOf(rules), expected);
    // The appended rules are the built-ins themselves, ids included.
    EXPECT_EQ(rules.mid(3), appended);
    // The name shows that the user's own rule was kept, and not replaced by the built-in one with
    // the same pattern.
    EXPECT_EQ(rules.at(2).name, "My X");

    // The migrated list has to be in the store together with version 4. With the version alone,
    // the next start would take the old list as current and the migration would never reach it.
    EXPECT_EQ(storedRules(), rules);
    EXPECT_EQ(store.intValue("rulesVersion"), 4);
}

TEST_F(DeskSettingsTest, TheDecisionReadsTheListAsLoadedAndMigrated) {
    // Each of these rules meets a different fate: kept as it is, dropped, and given a new pattern.
    // The addresses below therefore give other answers if matching went by the stored list.
    seedRules({ruleObject("Mine", "example.com/a", "always"),
               ruleObject("Old YouTube", "youtube.com", "focus"),
               ruleObject("Old Instagram", "instagram.com/reel", "always")},
              2);
    const DeskSettings& loaded = start();
    // "none" stands for no matching rule, which is possible because no rule seeded here has that
    // name. The second argument says whether a focus session is active.
    const auto decide = [&](const char* address, bool focusActive) {
        const auto rule = loaded.matchingRule(QUrl(QString::fromLatin1(address)), focusActive);
        return rule ? rule->name : QStringLiteral("none");
    };
    // Tried without focus: a rule whose scope is always applies then too, and the path /a also
    // covers /a/b below it.
    EXPECT_EQ(decide("https://example.com/a/b", false), "Mine");
    // The bare feed host was dropped and the feed rules appended.
    EXPECT_EQ(decide("https://www.youtube.com/", true), "YouTube home & Trending");
    // The dropped rule covered the whole of youtube.com during focus and would have caught this
    // page. The feed rules that took its place leave a single video alone.
    EXPECT_EQ(decide("https://www.youtube.com/watch?v=1", true), "none");
    // The upgraded pattern, not the stored one.
    EXPECT_EQ(decide("https://www.instagram.com/reels/x", false), "Old Instagram");
}

TEST_F(DeskSettingsTest, AbsentVersionCountsAsZero) {
    // The one stored rule is a bare feed host with focus scope, so it is dropped and the appended
    // feed rules are all that is left. Had the missing version been taken as current,
    // instagram.com would still be in the list.
    seedRules({ruleObject("Old Instagram", "instagram.com", "focus")}, std::nullopt);
    EXPECT_EQ(patternsOf(start().rules()), patternsOf(SiteRule::feedDefaults()));
    // The settings object from the start() call above is still held by the fixture, so its list
    // can be compared with the stored one.
    EXPECT_EQ(storedRules(), settings->rules());
}

TEST_F(DeskSettingsTest, VersionTwoWithNothingToChangeIsStoredAgainNormalised) {
    QJsonArray array;
    // These objects have no id, no enabled flag and no scope. Their patterns are the full set of
    // feed rules, so there is nothing to drop and nothing to append.
    for (const auto& r : SiteRule::feedDefaults())
        array.append(QJsonObject{{"name", r.name}, {"pattern", r.pattern}});
    seedRules(array, 2);
    const auto& rules = start().rules();
    EXPECT_EQ(patternsOf(rules), patternsOf(SiteRule::feedDefaults()));

    // Read as plain JSON and not through the list reader, which fills in absent fields and would
    // hide that they were never written.
    const QJsonArray stored = QJsonDocument::fromJson(*store.data("rules")).array();
    // Stops the test on a wrong size. An empty stored array would otherwise skip the loop, and its
    // checks would pass without having looked at anything.
    ASSERT_EQ(stored.size(), rules.size());
    for (const auto& v : stored) {
        const QJsonObject o = v.toObject();
        EXPECT_TRUE(o.value("id").isString());
        EXPECT_EQ(o.value("enabled"), QJsonValue(true));
        EXPECT_EQ(o.value("scope"), QJsonValue("always"));
    }
    // Includes the ids: those written are the same as those in memory, so the rules keep their
    // identity over the next start.
    EXPECT_EQ(storedRules(), rules);
}

// A row whose two texts are equal says that the pattern must be left alone. The test works out
// from this whether a write of the list is expected.
struct UpgradeCase {
    const char* scenario;
    QString stored;
    QString after;
};

class PatternUpgradeCase : public DeskSettingsTest,
                           public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(PatternUpgradeCase, VersionThreeUpgradesOnlyExactWholePatterns) {
    const auto& c = GetParam();
    // The first rule is a control that no upgrade concerns. It also shows that the upgraded rule
    // keeps its place in the list.
    seedRules({ruleObject("Mine", "example.com", "always"), ruleObject("Old", c.stored, "always")},
              3);
    const auto& rules = start().rules();
    // No feed rules are appended from version 3 on.
    EXPECT_EQ(patternsOf(rules), (QStringList{"example.com", c.after}));
    const bool upgraded = c.stored != c.after;
    // From version 3 the list is written back just when a pattern has changed. Version 2 differs:
    // there the list is stored again even if the migration finds nothing to do.
    EXPECT_EQ(store.writtenKeys().contains("rules"), upgraded);
    if (upgraded) {
        EXPECT_EQ(storedRules(), rules);
    }
    // The version moves on to 4 even when no pattern matched, so that the next start takes the
    // list as current.
    EXPECT_EQ(store.intValue("rulesVersion"), 4);
}

// The stored text must equal an old pattern in full, character by character. A capital letter, a
// trailing space or commas in place of spaces are enough to leave it alone, though a reader would
// take the meaning to be the same. In the front page row the old.reddit.com/$ part goes in second
// place, and the other parts keep their order.
INSTANTIATE_TEST_SUITE_P(
    DeskSettings, PatternUpgradeCase,
    ::testing::Values(
        UpgradeCase{.scenario = "InstagramReel",
                    .stored = "instagram.com/reel",
                    .after = "instagram.com/reel instagram.com/reels"},
        UpgradeCase{.scenario = "FacebookReel",
                    .stored = "facebook.com/reel",
                    .after = "facebook.com/reel facebook.com/reels"},
        UpgradeCase{.scenario = "RedditFrontPage",
                    .stored = "reddit.com/$ reddit.com/r/all reddit.com/r/popular",
                    .after = "reddit.com/$ old.reddit.com/$ reddit.com/r/all reddit.com/r/popular"},
        UpgradeCase{.scenario = "CapitalLetterLeftAlone",
                    .stored = "Instagram.com/reel",
                    .after = "Instagram.com/reel"},
        UpgradeCase{.scenario = "ExtraSpaceLeftAlone",
                    .stored = "instagram.com/reel ",
                    .after = "instagram.com/reel "},
        UpgradeCase{.scenario = "CommaSeparatedLeftAlone",
                    .stored = "reddit.com/$,reddit.com/r/all,reddit.com/r/popular",
                    .after = "reddit.com/$,reddit.com/r/all,reddit.com/r/popular"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(DeskSettingsTest, UpgradesApplyToEveryMatchingRuleInOrder) {
    // The same old pattern stands at the first and third place, so an upgrade that stopped at its
    // first hit would leave the third behind. The focus scope in the middle shows that scope plays
    // no part in this step.
    seedRules({ruleObject("A", "facebook.com/reel", "always"),
               ruleObject("B", "instagram.com/reel", "focus"),
               ruleObject("C", "facebook.com/reel", "always")},
              3);
    EXPECT_EQ(patternsOf(start().rules()), (QStringList{"facebook.com/reel facebook.com/reels",
                                                        "instagram.com/reel instagram.com/reels",
                                                        "facebook.com/reel facebook.com/reels"}));
    EXPECT_EQ(storedRules(), settings->rules());
}

TEST_F(DeskSettingsTest, VersionTwoRunsBothMigrations) {
    seedRules({ruleObject("Old Reddit", "reddit.com", "focus"),
               ruleObject("Reels", "instagram.com/reel", "always")},
              2);
    const auto& rules = start().rules();
    // One stored rule survives: reddit.com with focus scope is dropped, and the reel rule stays
    // and is upgraded. The size has to be right before going on, since at(0) needs a valid index.
    ASSERT_EQ(rules.size(), 1 + SiteRule::feedDefaults().size());
    EXPECT_EQ(rules.at(0).pattern, "instagram.com/reel instagram.com/reels");
    // A comparison of whole rules, ids included: the feed rules are added complete behind the
    // surviving rule, in their built-in order.
    EXPECT_EQ(rules.mid(1), SiteRule::feedDefaults());
    EXPECT_EQ(storedRules(), rules);
}

struct CurrentCase {
    const char* scenario;
    qint64 version;
};

class CurrentVersionCase : public DeskSettingsTest,
                           public ::testing::WithParamInterface<CurrentCase> {};

TEST_P(CurrentVersionCase, ListIsTakenAsStoredAndOnlyTheVersionIsWritten) {
    // Both rules are ones an earlier version would have changed: the bare host with focus scope
    // would be dropped and the reel pattern upgraded. Finding them as they were proves that
    // neither migration ran.
    const QByteArray bytes = json({ruleObject("Old", "youtube.com", "focus"),
                                   ruleObject("Reel", "instagram.com/reel", "always")});
    store.seed("rules", bytes);
    store.seed("rulesVersion", GetParam().version);
    EXPECT_EQ(patternsOf(start().rules()), (QStringList{"youtube.com", "instagram.com/reel"}));
    // The version is written even when it is already 4, so a start always logs this one write here
    // and no write of the list.
    EXPECT_EQ(store.writtenKeys(), QStringList{"rulesVersion"});
    // The seeded rules lack ids, and equal bytes show that what the reader fills in stays in
    // memory and is not stored back at this version.
    EXPECT_EQ(store.data("rules"), bytes);
    // Also when a newer build stored a higher version.
    EXPECT_EQ(store.intValue("rulesVersion"), 4);
}

INSTANTIATE_TEST_SUITE_P(DeskSettings, CurrentVersionCase,
                         ::testing::Values(CurrentCase{.scenario = "Four", .version = 4},
                                           CurrentCase{.scenario = "Newer", .version = 7}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// Holds a store value and not just bytes, because one row puts text under a key that is read as
// data.
struct FallbackCase {
    const char* scenario;
    PrefValue stored;
};

class FallbackListCase : public DeskSettingsTest,
                         public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackListCase, BuiltInRulesShowAndTheStoredValueIsKept) {
    store.seed("rules", GetParam().stored);
    // Version 2 is low enough for both migrations to run on a readable list. The checks below show
    // that the built-in rules do not pass through them into the store.
    store.seed("rulesVersion", qint64(2));
    EXPECT_EQ(start().rules(), SiteRule::defaultRules());
    EXPECT_EQ(store.writtenKeys(), QStringList{"rulesVersion"});
    // Compares the store value itself, so its type has to be unchanged as well as its content.
    EXPECT_EQ(store.value("rules"), std::optional<PrefValue>(GetParam().stored));

    // The next change of the list replaces it.
    settings->setRules({SiteRule::make("Mine", "example.com")});
    // This reads through the data reader, so in the row that began with text it also shows that
    // the write replaced the type of the stored value.
    EXPECT_EQ(storedRules(), settings->rules());
}

// In the BadScope row the array itself can be read but its single rule cannot, which leaves no
// rules and so brings in the built-in ones. An empty array is treated the same way. The
// WrongStoreType row holds a well-formed list and fails only because it is stored as text.
INSTANTIATE_TEST_SUITE_P(
    DeskSettings, FallbackListCase,
    ::testing::Values(
        FallbackCase{.scenario = "EmptyArray", .stored = QByteArray("[]")},
        FallbackCase{.scenario = "Undecodable", .stored = QByteArray("[{\"name\":\"A\"")},
        FallbackCase{.scenario = "BadScope",
                     .stored = QByteArray(R"([{"name":"A","pattern":"a.com","scope":"x"}])")},
        FallbackCase{.scenario = "WrongStoreType",
                     .stored = QString(R"([{"name":"A","pattern":"a.com"}])")}),
    [](const auto& info) { return std::string(info.param.scenario); });

// One unreadable rule costs that rule only; the bytes stay stored until the list changes.
TEST_F(DeskSettingsTest, UnreadableRulesAreLeftOutLoggedAndTheOthersKept) {
    // The second object has neither name nor pattern, and the fourth has a scope that does not
    // exist. Good rules stand before and after the first bad one, so a reader that gave up there
    // would lose feed.example.
    const QByteArray stored =
        json({ruleObject("Mine", "mine.example", "always"), QJsonObject{{"x", 1}},
              ruleObject("Feed", "feed.example", "focus"),
              ruleObject("Later", "later.example", "sometimes")});
    store.seed("rules", stored);
    store.seed("rulesVersion", qint64(4));
    // Has to exist before start(), because the warnings are given while the list is being loaded.
    const LogCapture log;
    auto& s = start();
    EXPECT_EQ(patternsOf(s.rules()), (QStringList{"mine.example", "feed.example"}));
    EXPECT_EQ(store.writtenKeys(), QStringList{"rulesVersion"});
    EXPECT_EQ(store.data("rules"), stored);
    const QStringList warnings = log.warnings();
    // Guards the two index accesses below; on failure the captured warnings are printed to show
    // what was logged instead.
    ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
    // The log counts rules from 1, so the object at index 1 is rule 2. The space after the number
    // keeps "rule 2" from also matching rule 20 or higher.
    EXPECT_TRUE(warnings[0].contains("rule 2 ")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains("rule 4 ")) << warnings[1].toStdString();
}

// ---- setters -----------------------------------------------------------------------------

struct SetterCase {
    const char* scenario;
    QString key;
    std::function<void(DeskSettings&)> set;
    std::function<QVariant(const DeskSettings&)> field;
    // Besides being the expected result, this picks the signal to watch: the test builds the
    // signature from the type name, so its type has to be the one the signal carries. An int 280
    // in the size row would ask for a signal that does not exist.
    QVariant value;
    PrefValue written;
};

class SetterTest : public DeskSettingsTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, NotifiesStoresWritesThenSignalsTheNewValue) {
    const auto& c = GetParam();
    auto& s = start();
    // Removes the version write made at start, so that the counts further down cover the setter
    // alone.
    store.clearLog();
    const QVariant before = c.field(s);

    // Builds by hand what the SIGNAL macro would give, since the name is known only at run time.
    // QSIGNAL_CODE is the digit 2 that Qt puts in front, so the catSize row gives
    // "2catSizeChanged(double)".
    const QByteArray signal = QByteArray::number(QSIGNAL_CODE) + c.key.toLatin1() + "Changed(" +
                              QByteArray(c.value.typeName()) + ")";
    QSignalSpy changed(&s, signal.constData());
    // A key or type that fits no signal makes the spy invalid. It would then count nothing, so the
    // test stops here with the signature it tried.
    ASSERT_TRUE(changed.isValid()) << signal.toStdString();

    QStringList events;
    QObject::connect(&s, &DeskSettings::aboutToChange, [&] {
        // Observers hear of the change before the field moves or is written.
        if (events.isEmpty()) {
            // These two checks fit the first pass alone, hence the test for an empty list. On the
            // second pass the field already has the new value and the key is in the store.
            EXPECT_EQ(c.field(s), before);
            EXPECT_FALSE(store.contains(c.key));
        }
        events << "about";
    });
    QObject::connect(&store, &Preferences::changed, [&](const QString& key) {
        // Memory first, then the store, and only then the field's own signal.
        EXPECT_EQ(c.field(s), c.value);
        // At the first write one "about" has been noted and no signal has come, so 1 - 1 = 0. At
        // the second write it is 2 - 1 = 1, the signal of the first pass. A signal sent before its
        // write would make the spy one too high.
        EXPECT_EQ(changed.size(), events.count("about") - 1);
        events << "write " + key;
    });

    c.set(s);
    // Exactly two events: the notice comes once and one key is written, so setting a field does
    // not store any other field along with it.
    EXPECT_EQ(events, (QStringList{"about", "write " + c.key}));
    EXPECT_EQ(c.field(s), c.value);
    EXPECT_EQ(store.value(c.key), std::optional<PrefValue>(c.written));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0], c.value);

    // The same value again still notifies and writes.
    c.set(s);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(writesOf(c.key), 2);
    EXPECT_EQ(events, (QStringList{"about", "write " + c.key, "about", "write " + c.key}));
    EXPECT_EQ(changed[1][0], c.value);
}

// The new values all differ from the defaults, for instance 280 against 150 or false against true
// for alwaysOnTop. With a default here, the look at the old value before the change would prove
// nothing. Keep to this when adding a row.
INSTANTIATE_TEST_SUITE_P(
    DeskSettings, SetterTest,
    ::testing::Values(SetterCase{.scenario = "Breed",
                                 .key = "breed",
                                 .set = [](DeskSettings& s) { s.setBreed("kazu"); },
                                 .field = breed,
                                 .value = QString("kazu"),
                                 .written = QString("kazu")},
                      SetterCase{.scenario = "CatSize",
                                 .key = "catSize",
                                 .set = [](DeskSettings& s) { s.setCatSize(280); },
                                 .field = catSize,
                                 .value = 280.0,
                                 .written = 280.0},
                      SetterCase{.scenario = "AlwaysOnTop",
                                 .key = "alwaysOnTop",
                                 .set = [](DeskSettings& s) { s.setAlwaysOnTop(false); },
                                 .field = onTop,
                                 .value = false,
                                 .written = false},
                      SetterCase{.scenario = "CatHidden",
                                 .key = "catHidden",
                                 .set = [](DeskSettings& s) { s.setCatHidden(true); },
                                 .field = hidden,
                                 .value = true,
                                 .written = true},
                      SetterCase{
                          .scenario = "GuardOn",
                          .key = "guardOn",
                          .set = [](DeskSettings& s) { s.setGuardOn(false); },
                          .field = [](const DeskSettings& s) { return QVariant(s.guardOn()); },
                          .value = false,
                          .written = false},
                      SetterCase{.scenario = "WarningSeconds",
                                 .key = "warningSeconds",
                                 .set = [](DeskSettings& s) { s.setWarningSeconds(2.5); },
                                 .field = warning,
                                 .value = 2.5,
                                 .written = 2.5},
                      SetterCase{.scenario = "DidOnboard",
                                 .key = "didOnboard",
                                 .set = [](DeskSettings& s) { s.setDidOnboard(true); },
                                 .field = onboarded,
                                 .value = true,
                                 .written = true},
                      SetterCase{.scenario = "QuietOnCalls",
                                 .key = "quietOnCalls",
                                 .set = [](DeskSettings& s) { s.setQuietOnCalls(false); },
                                 .field = quiet,
                                 .value = false,
                                 .written = false},
                      SetterCase{.scenario = "FocusWholeSites",
                                 .key = "focusWholeSites",
                                 .set = [](DeskSettings& s) { s.setFocusWholeSites(true); },
                                 .field = wholeSites,
                                 .value = true,
                                 .written = true},
                      SetterCase{.scenario = "ShareUsage",
                                 .key = "shareUsage",
                                 .set = [](DeskSettings& s) { s.setShareUsage(false); },
                                 .field = share,
                                 .value = false,
                                 .written = false}),
    [](const auto& info) { return std::string(info.param.scenario); });

// The rule list has its own test because it is stored as encoded data while the field is a list,
// which the comparisons in the setter table do not provide for.
TEST_F(DeskSettingsTest, SettingRulesNotifiesWritesTheWholeListThenSignals) {
    auto& s = start();
    store.clearLog();
    QStringList events;
    QObject::connect(&s, &DeskSettings::aboutToChange, [&] { events << "about"; });
    QObject::connect(&store, &Preferences::changed,
                     [&](const QString& key) { events << "write " + key; });
    QObject::connect(&s, &DeskSettings::rulesChanged, [&] { events << "signal"; });
    QSignalSpy changed(&s, &DeskSettings::rulesChanged);

    // A copy, so the edit on the next line leaves the settings untouched until setRules hands the
    // list back.
    QList<SiteRule> rules = s.rules();
    rules[0].enabled = false; // an edit of one element in place
    s.setRules(rules);
    EXPECT_EQ(events, (QStringList{"about", "write rules", "signal"}));
    EXPECT_EQ(s.rules(), rules);
    EXPECT_EQ(storedRules(), rules);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QList<SiteRule>>(), rules);

    // An equal list is not filtered out: it is written and signalled once more.
    s.setRules(rules);
    EXPECT_EQ(writesOf("rules"), 2);
    EXPECT_EQ(changed.size(), 2);
}

// The model holds no more than the stored list may: whatever a view or a caller hands it.
TEST_F(DeskSettingsTest, SettingRulesHoldsThemWithinTheLimits) {
    auto& s = start();
    QList<SiteRule> rules;
    // Three rules more than the limit, each named after its index, so that the cut at the end has
    // something to take away.
    for (qsizetype i = 0; i < SiteRule::kMaxRules + 3; ++i)
        rules << SiteRule::make(QString::number(i), "a.example");
    rules[1].name = QString(SiteRule::kMaxNameLength * 4, u'n');
    QSignalSpy changed(&s, &DeskSettings::rulesChanged);
    s.setRules(rules);
    // The size is settled first because the line below reads index 1. The name there was four
    // times the limit and has to come back cut to exactly the limit.
    ASSERT_EQ(s.rules().size(), SiteRule::kMaxRules);
    EXPECT_EQ(s.rules()[1].name, QString(SiteRule::kMaxNameLength, u'n'));
    // The last rule kept is the one handed in at index kMaxRules - 1, so the surplus came off the
    // end and the order stayed.
    EXPECT_EQ(s.rules().last().id, rules[SiteRule::kMaxRules - 1].id);
    EXPECT_EQ(storedRules(), s.rules());
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the shortened list, not the one handed in. A listener that kept its
    // argument would otherwise hold rules the settings do not have.
    EXPECT_EQ(changed.at(0).at(0).value<QList<SiteRule>>(), s.rules());
}

TEST_F(DeskSettingsTest, ListenerThatSetsTheFieldAgainLeavesStoreAndMemoryEqual) {
    auto& s = start();
    // Sets the same field from inside its own signal. 280 is above 200, so the inner call sets
    // 200; that sends the signal again, and 200 > 200 is false, which ends the chain.
    QObject::connect(&s, &DeskSettings::catSizeChanged, [&](double v) {
        if (v > 200)
            s.setCatSize(200);
    });
    // The same for the list: one rule is left after the inner call, so the size test stops a
    // further round.
    QObject::connect(&s, &DeskSettings::rulesChanged, [&](const QList<SiteRule>& rules) {
        if (rules.size() > 1)
            s.setRules(rules.mid(0, 1));
    });

    s.setCatSize(280);
    EXPECT_EQ(s.catSize(), 200.0);
    // This rests on the store being written before the signal goes out. If the write came after
    // it, the outer call would finish by storing 280 over the 200 already set by the listener, and
    // memory and store would differ.
    EXPECT_EQ(store.value("catSize"), std::optional<PrefValue>(200.0));

    // The listener acts only on more than one rule, so this step needs a default list of at least
    // two to test anything.
    s.setRules(SiteRule::defaultRules());
    EXPECT_EQ(s.rules().size(), 1);
    EXPECT_EQ(storedRules(), s.rules());
}

TEST_F(DeskSettingsTest, ChangedFieldsSurviveARestart) {
    auto& s = start();
    s.setBreed("tux");
    s.setCatSize(110);
    s.setWarningSeconds(3);
    s.setCatHidden(true);
    // Gives the scope and the note explicitly, so that these fields have to come through the
    // encoding and decoding as well.
    s.setRules({SiteRule::make("Mine", "example.com/$", true, RuleScope::Focus, "note")});
    // Has to be a copy. The next start() destroys the object that s refers to, so neither s nor a
    // reference into its list may be used after that line.
    const auto rules = s.rules();
    auto& again = start();
    EXPECT_EQ(again.breed(), "tux");
    EXPECT_EQ(again.catSize(), 110.0);
    EXPECT_EQ(again.warningSeconds(), 3.0);
    EXPECT_TRUE(again.catHidden());
    // Equal as whole rules, ids included, so a rule keeps its id over a restart and is not given a
    // fresh one.
    EXPECT_EQ(again.rules(), rules);
}

// ---- plain reads -------------------------------------------------------------------------

struct HomeCase {
    const char* scenario;
    // Both coordinates are optional store values, so a row can leave a key out or give it a value
    // of an unsuitable type.
    std::optional<PrefValue> homeX;
    std::optional<PrefValue> homeY;
    std::optional<Point> expected;
};

class SavedHomeCase : public DeskSettingsTest, public ::testing::WithParamInterface<HomeCase> {};

// The presence of homeX decides whether there is a home at all. A missing homeY counts as 0, while
// homeY by itself gives no home.
TEST_P(SavedHomeCase, ReadsTheRememberedHomeOnlyWhenHomeXHasAValue) {
    const auto& c = GetParam();
    if (c.homeX)
        store.seed("homeX", *c.homeX);
    if (c.homeY)
        store.seed("homeY", *c.homeY);
    EXPECT_EQ(start().savedHome(), c.expected);
}

// These reads convert, unlike the one for catSize: the text "12" gives 12. Data that is no number
// still counts as a value and reads as 0, so the last row gives the point (0, 5) and not an absent
// home. A NaN or infinite coordinate, on either axis, discards the whole point.
INSTANTIATE_TEST_SUITE_P(
    DeskSettings, SavedHomeCase,
    ::testing::Values(
        HomeCase{.scenario = "Neither",
                 .homeX = std::nullopt,
                 .homeY = std::nullopt,
                 .expected = std::nullopt},
        HomeCase{
            .scenario = "OnlyY", .homeX = std::nullopt, .homeY = 40.0, .expected = std::nullopt},
        HomeCase{.scenario = "Both", .homeX = 310.5, .homeY = 40.0, .expected = Point{310.5, 40.0}},
        HomeCase{.scenario = "XWithoutY",
                 .homeX = 310.5,
                 .homeY = std::nullopt,
                 .expected = Point{310.5, 0.0}},
        HomeCase{.scenario = "Integers",
                 .homeX = qint64(12),
                 .homeY = qint64(-3),
                 .expected = Point{12.0, -3.0}},
        HomeCase{.scenario = "XAsNumberText",
                 .homeX = QString("12"),
                 .homeY = std::nullopt,
                 .expected = Point{12.0, 0.0}},
        // No point at all is no home.
        HomeCase{.scenario = "XNotANumber",
                 .homeX = std::numeric_limits<double>::quiet_NaN(),
                 .homeY = 5.0,
                 .expected = std::nullopt},
        HomeCase{.scenario = "YInfinite", .homeX = 5.0, .homeY = kInf, .expected = std::nullopt},
        HomeCase{.scenario = "XOfAnotherKind",
                 .homeX = QByteArray("x"),
                 .homeY = 5.0,
                 .expected = Point{0.0, 5.0}}),
    [](const auto& info) { return std::string(info.param.scenario); });

struct AwayCase {
    const char* scenario;
    std::optional<PrefValue> stored;
    double expected;
};

class AwayAfterCase : public DeskSettingsTest, public ::testing::WithParamInterface<AwayCase> {};

// Zero does not switch the wait off: it falls back to 90 just like a negative number. Code that
// reads this value can count on it being above zero.
TEST_P(AwayAfterCase, NinetySecondsUnlessAPositiveNumberIsStored) {
    if (GetParam().stored)
        store.seed("awayAfter", *GetParam().stored);
    EXPECT_EQ(start().awayAfter(), GetParam().expected);
}

// NaN is not greater than zero, so it lands on the default too. Number text is converted, as with
// the home coordinates: "120" gives 120.
INSTANTIATE_TEST_SUITE_P(
    DeskSettings, AwayAfterCase,
    ::testing::Values(AwayCase{.scenario = "Absent", .stored = std::nullopt, .expected = 90.0},
                      AwayCase{.scenario = "Zero", .stored = 0.0, .expected = 90.0},
                      AwayCase{.scenario = "Negative", .stored = qint64(-5), .expected = 90.0},
                      AwayCase{.scenario = "NaN", .stored = kNaN, .expected = 90.0},
                      AwayCase{.scenario = "Double", .stored = 30.5, .expected = 30.5},
                      AwayCase{.scenario = "Integer", .stored = qint64(45), .expected = 45.0},
                      AwayCase{
                          .scenario = "NumberText", .stored = QString("120"), .expected = 120.0}),
    [](const auto& info) { return std::string(info.param.scenario); });

// The list is put together by hand, so a key newly added to PrefKey is not noticed here. It has to
// be entered in both lists, at the same position.
TEST(DeskSettingsKeys, EveryKeyOfTheProgram) {
    const QStringList keys{PrefKey::breed,
                           PrefKey::catSize,
                           PrefKey::alwaysOnTop,
                           PrefKey::catHidden,
                           PrefKey::guardOn,
                           PrefKey::guardMode,
                           PrefKey::warningSeconds,
                           PrefKey::didOnboard,
                           PrefKey::quietOnCalls,
                           PrefKey::focusWholeSites,
                           PrefKey::shareUsage,
                           PrefKey::rules,
                           PrefKey::rulesVersion,
                           PrefKey::homeX,
                           PrefKey::homeY,
                           PrefKey::awayAfter,
                           PrefKey::panelMinutes,
                           PrefKey::statsDay,
                           PrefKey::statsClosedToday,
                           PrefKey::statsSelfClosedToday,
                           PrefKey::statsPausesToday,
                           PrefKey::statsFocusToday,
                           PrefKey::statsClosedTotal,
                           PrefKey::statsHistory};
    // The names are written out as text on purpose of comparison: values already stored are found
    // by these strings, so changing one would make the program read its default in place of what
    // the user had set. The constant and the string are not always spelled alike, for instance
    // statsDay stands for "stats.day".
    EXPECT_EQ(keys, (QStringList{"breed",
                                 "catSize",
                                 "alwaysOnTop",
                                 "catHidden",
                                 "guardOn",
                                 "guardMode",
                                 "warningSeconds",
                                 "didOnboard",
                                 "quietOnCalls",
                                 "focusWholeSites",
                                 "shareUsage",
                                 "rules",
                                 "rulesVersion",
                                 "homeX",
                                 "homeY",
                                 "awayAfter",
                                 "panel.minutes",
                                 "stats.day",
                                 "stats.closedToday",
                                 "stats.selfClosedToday",
                                 "stats.pausesToday",
                                 "stats.focusToday",
                                 "stats.closedTotal",
                                 "stats.history"}));
}
} // namespace
