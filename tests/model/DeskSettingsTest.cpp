#include "model/DeskSettings.h"

#include "FakePreferences.h"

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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject ruleObject(const QString& name, const QString& pattern, const QString& scope) {
    return QJsonObject{{"name", name}, {"pattern", pattern}, {"scope", scope}};
}

QStringList patternsOf(const QList<SiteRule>& rules) {
    QStringList out;
    for (const auto& r : rules)
        out << r.pattern;
    return out;
}

class DeskSettingsTest : public ::testing::Test {
protected:
    DeskSettings& start() {
        settings = std::make_unique<DeskSettings>(store);
        return *settings;
    }

    void seedRules(const QJsonArray& array, std::optional<qint64> version) {
        store.seed("rules", json(array));
        if (version)
            store.seed("rulesVersion", *version);
    }

    // The list as stored, read back with the list reader.
    std::optional<QList<SiteRule>> storedRules() const {
        const auto data = store.data("rules");
        return data ? decodeRules(*data) : std::nullopt;
    }

    int writesOf(const QString& key) const {
        return static_cast<int>(store.writtenKeys().count(key));
    }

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

    ASSERT_EQ(store.log().size(), 1);
    EXPECT_EQ(store.log()[0].key, "rulesVersion");
    EXPECT_EQ(store.log()[0].value, std::optional<PrefValue>(qint64(4)));
    EXPECT_EQ(store.keys(), QStringList{"rulesVersion"});
}

struct TypeCase {
    const char* scenario;
    QString key;
    PrefValue stored;
    std::function<QVariant(const DeskSettings&)> field;
    QVariant expected;
};

class StoredTypeCase : public DeskSettingsTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(StoredTypeCase, TakesAStoredValueOnlyWhenItsTypeFits) {
    const auto& c = GetParam();
    store.seed(c.key, c.stored);
    EXPECT_EQ(c.field(start()), c.expected);
    // Reading never rewrites the stored value, whatever it holds.
    EXPECT_FALSE(store.writtenKeys().contains(c.key));
}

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

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, StoredTypeCase,
    ::testing::Values(
        // Numbers: an integer or a double; anything else is the default.
        TypeCase{"CatSizeDouble", "catSize", 110.5, catSize, 110.5},
        TypeCase{"CatSizeInteger", "catSize", qint64(200), catSize, 200.0},
        TypeCase{"CatSizeText", "catSize", QString("200"), catSize, 150.0},
        TypeCase{"CatSizeBool", "catSize", true, catSize, 150.0},
        TypeCase{"CatSizeData", "catSize", QByteArray("200"), catSize, 150.0},
        // The cat's arithmetic needs a finite size above zero.
        TypeCase{"CatSizeZero", "catSize", 0.0, catSize, 150.0},
        TypeCase{"CatSizeNegative", "catSize", qint64(-80), catSize, 150.0},
        TypeCase{"CatSizeNaN", "catSize", kNaN, catSize, 150.0},
        TypeCase{"CatSizeInfinite", "catSize", kInf, catSize, 150.0},
        TypeCase{"WarningDouble", "warningSeconds", 2.5, warning, 2.5},
        TypeCase{"WarningInteger", "warningSeconds", qint64(3), warning, 3.0},
        TypeCase{"WarningZeroKept", "warningSeconds", 0.0, warning, 0.0},
        TypeCase{"WarningText", "warningSeconds", QString("2"), warning, 1.0},
        TypeCase{"WarningNaN", "warningSeconds", kNaN, warning, 1.0},
        TypeCase{"WarningInfinite", "warningSeconds", -kInf, warning, 1.0},
        // Type-checked Bools take only a Bool.
        TypeCase{"OnTopFalse", "alwaysOnTop", false, onTop, false},
        TypeCase{"OnTopIntegerZero", "alwaysOnTop", qint64(0), onTop, true},
        TypeCase{"OnTopText", "alwaysOnTop", QString("no"), onTop, true},
        TypeCase{"QuietFalse", "quietOnCalls", false, quiet, false},
        TypeCase{"QuietDoubleZero", "quietOnCalls", 0.0, quiet, true},
        TypeCase{"ShareFalse", "shareUsage", false, share, false},
        TypeCase{"ShareText", "shareUsage", QString("false"), share, true},
        // The store's plain Bool read converts.
        TypeCase{"HiddenTrue", "catHidden", true, hidden, true},
        TypeCase{"HiddenInteger", "catHidden", qint64(1), hidden, true},
        TypeCase{"HiddenTextYes", "catHidden", QString("YES"), hidden, true},
        TypeCase{"HiddenData", "catHidden", QByteArray("1"), hidden, false},
        TypeCase{"OnboardedInteger", "didOnboard", qint64(2), onboarded, true},
        TypeCase{"OnboardedDoubleZero", "didOnboard", 0.0, onboarded, false},
        TypeCase{"WholeSitesText", "focusWholeSites", QString("true"), wholeSites, true},
        TypeCase{"BreedText", "breed", QString("kazu"), breed, QString("kazu")},
        TypeCase{"BreedNumber", "breed", qint64(5), breed, QString("nori")}),
    [](const auto& info) { return std::string(info.param.scenario); });

struct GuardCase {
    const char* scenario;
    std::optional<PrefValue> guardOn;
    std::optional<PrefValue> guardMode;
    bool expected;
};

class GuardOnCase : public DeskSettingsTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardOnCase, GuardModeDecidesOnlyWithoutABoolGuardOn) {
    const auto& c = GetParam();
    if (c.guardOn)
        store.seed("guardOn", *c.guardOn);
    if (c.guardMode)
        store.seed("guardMode", *c.guardMode);
    EXPECT_EQ(start().guardOn(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, GuardOnCase,
    ::testing::Values(GuardCase{"NeitherKey", std::nullopt, std::nullopt, true},
                      GuardCase{"ModeOff", std::nullopt, QString("off"), false},
                      GuardCase{"ModeOtherText", std::nullopt, QString("guard"), true},
                      GuardCase{"ModeOffCapitalised", std::nullopt, QString("OFF"), true},
                      GuardCase{"ModeNotText", std::nullopt, qint64(0), true},
                      GuardCase{"GuardOnFalse", false, std::nullopt, false},
                      GuardCase{"GuardOnWinsOverMode", true, QString("off"), true},
                      GuardCase{"GuardOnIntegerIsAbsent", qint64(1), QString("off"), false},
                      GuardCase{"GuardOnTextIsAbsent", QString("true"), std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(DeskSettingsTest, GuardModeStaysAndTheSwitchDecidesOnceUsed) {
    store.seed("guardMode", QString("off"));
    EXPECT_FALSE(start().guardOn());
    settings->setGuardOn(true);
    EXPECT_EQ(store.text("guardMode"), QString("off"));
    EXPECT_FALSE(store.writtenKeys().contains("guardMode"));
    EXPECT_TRUE(start().guardOn());
}

// ---- the rule list and its migration -------------------------------------------------------

TEST_F(DeskSettingsTest, VersionTwoDropsBareFeedHostsAndAppendsMissingFeedRules) {
    const QString xPattern = SiteRule::feedDefaults().at(2).pattern;
    seedRules({ruleObject("Mine", "example.com", "always"),
               ruleObject("Old YouTube", "youtube.com", "focus"),
               ruleObject("Bare but always", "reddit.com", "always"),
               ruleObject("My X", xPattern, "focus")},
              2);
    const auto& rules = start().rules();

    QStringList expected{"example.com", "reddit.com", xPattern};
    QList<SiteRule> appended;
    for (const auto& r : SiteRule::feedDefaults())
        if (r.pattern != xPattern)
            appended << r;
    expected << patternsOf(appended);
    EXPECT_EQ(patternsOf(rules), expected);
    // The appended rules are the built-ins themselves, ids included.
    EXPECT_EQ(rules.mid(3), appended);
    EXPECT_EQ(rules.at(2).name, "My X");

    EXPECT_EQ(storedRules(), rules);
    EXPECT_EQ(store.intValue("rulesVersion"), 4);
}

TEST_F(DeskSettingsTest, TheDecisionReadsTheListAsLoadedAndMigrated) {
    seedRules({ruleObject("Mine", "example.com/a", "always"),
               ruleObject("Old YouTube", "youtube.com", "focus"),
               ruleObject("Old Instagram", "instagram.com/reel", "always")},
              2);
    const DeskSettings& loaded = start();
    const auto decide = [&](const char* address, bool focusActive) {
        const auto rule = loaded.matchingRule(QUrl(QString::fromLatin1(address)), focusActive);
        return rule ? rule->name : QStringLiteral("none");
    };
    EXPECT_EQ(decide("https://example.com/a/b", false), "Mine");
    // The bare feed host was dropped and the feed rules appended.
    EXPECT_EQ(decide("https://www.youtube.com/", true), "YouTube home & Trending");
    EXPECT_EQ(decide("https://www.youtube.com/watch?v=1", true), "none");
    // The upgraded pattern, not the stored one.
    EXPECT_EQ(decide("https://www.instagram.com/reels/x", false), "Old Instagram");
}

TEST_F(DeskSettingsTest, AbsentVersionCountsAsZero) {
    seedRules({ruleObject("Old Instagram", "instagram.com", "focus")}, std::nullopt);
    EXPECT_EQ(patternsOf(start().rules()), patternsOf(SiteRule::feedDefaults()));
    EXPECT_EQ(storedRules(), settings->rules());
}

TEST_F(DeskSettingsTest, VersionTwoWithNothingToChangeIsStoredAgainNormalised) {
    QJsonArray array;
    for (const auto& r : SiteRule::feedDefaults())
        array.append(QJsonObject{{"name", r.name}, {"pattern", r.pattern}});
    seedRules(array, 2);
    const auto& rules = start().rules();
    EXPECT_EQ(patternsOf(rules), patternsOf(SiteRule::feedDefaults()));

    const QJsonArray stored = QJsonDocument::fromJson(*store.data("rules")).array();
    ASSERT_EQ(stored.size(), rules.size());
    for (const auto& v : stored) {
        const QJsonObject o = v.toObject();
        EXPECT_TRUE(o.value("id").isString());
        EXPECT_EQ(o.value("enabled"), QJsonValue(true));
        EXPECT_EQ(o.value("scope"), QJsonValue("always"));
    }
    EXPECT_EQ(storedRules(), rules);
}

struct UpgradeCase {
    const char* scenario;
    QString stored;
    QString after;
};

class PatternUpgradeCase : public DeskSettingsTest,
                           public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(PatternUpgradeCase, VersionThreeUpgradesOnlyExactWholePatterns) {
    const auto& c = GetParam();
    seedRules({ruleObject("Mine", "example.com", "always"), ruleObject("Old", c.stored, "always")},
              3);
    const auto& rules = start().rules();
    // No feed rules are appended from version 3 on.
    EXPECT_EQ(patternsOf(rules), (QStringList{"example.com", c.after}));
    const bool upgraded = c.stored != c.after;
    EXPECT_EQ(store.writtenKeys().contains("rules"), upgraded);
    if (upgraded) {
        EXPECT_EQ(storedRules(), rules);
    }
    EXPECT_EQ(store.intValue("rulesVersion"), 4);
}

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, PatternUpgradeCase,
    ::testing::Values(
        UpgradeCase{"InstagramReel", "instagram.com/reel",
                    "instagram.com/reel instagram.com/reels"},
        UpgradeCase{"FacebookReel", "facebook.com/reel", "facebook.com/reel facebook.com/reels"},
        UpgradeCase{"RedditFrontPage", "reddit.com/$ reddit.com/r/all reddit.com/r/popular",
                    "reddit.com/$ old.reddit.com/$ reddit.com/r/all reddit.com/r/popular"},
        UpgradeCase{"CapitalLetterLeftAlone", "Instagram.com/reel", "Instagram.com/reel"},
        UpgradeCase{"ExtraSpaceLeftAlone", "instagram.com/reel ", "instagram.com/reel "},
        UpgradeCase{"CommaSeparatedLeftAlone", "reddit.com/$,reddit.com/r/all,reddit.com/r/popular",
                    "reddit.com/$,reddit.com/r/all,reddit.com/r/popular"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(DeskSettingsTest, UpgradesApplyToEveryMatchingRuleInOrder) {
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
    ASSERT_EQ(rules.size(), 1 + SiteRule::feedDefaults().size());
    EXPECT_EQ(rules.at(0).pattern, "instagram.com/reel instagram.com/reels");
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
    const QByteArray bytes = json({ruleObject("Old", "youtube.com", "focus"),
                                   ruleObject("Reel", "instagram.com/reel", "always")});
    store.seed("rules", bytes);
    store.seed("rulesVersion", GetParam().version);
    EXPECT_EQ(patternsOf(start().rules()), (QStringList{"youtube.com", "instagram.com/reel"}));
    EXPECT_EQ(store.writtenKeys(), QStringList{"rulesVersion"});
    EXPECT_EQ(store.data("rules"), bytes);
    // Also when a newer build stored a higher version.
    EXPECT_EQ(store.intValue("rulesVersion"), 4);
}

INSTANTIATE_TEST_SUITE_P(DeskSettings, CurrentVersionCase,
                         ::testing::Values(CurrentCase{"Four", 4}, CurrentCase{"Newer", 7}),
                         [](const auto& info) { return std::string(info.param.scenario); });

struct FallbackCase {
    const char* scenario;
    PrefValue stored;
};

class FallbackListCase : public DeskSettingsTest,
                         public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackListCase, BuiltInRulesShowAndTheStoredValueIsKept) {
    store.seed("rules", GetParam().stored);
    store.seed("rulesVersion", qint64(2));
    EXPECT_EQ(start().rules(), SiteRule::defaultRules());
    EXPECT_EQ(store.writtenKeys(), QStringList{"rulesVersion"});
    EXPECT_EQ(store.value("rules"), std::optional<PrefValue>(GetParam().stored));

    // The next change of the list replaces it.
    settings->setRules({SiteRule::make("Mine", "example.com")});
    EXPECT_EQ(storedRules(), settings->rules());
}

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, FallbackListCase,
    ::testing::Values(
        FallbackCase{"EmptyArray", QByteArray("[]")},
        FallbackCase{"Undecodable", QByteArray("[{\"name\":\"A\"")},
        FallbackCase{"BadScope", QByteArray(R"([{"name":"A","pattern":"a.com","scope":"x"}])")},
        FallbackCase{"WrongStoreType", QString(R"([{"name":"A","pattern":"a.com"}])")}),
    [](const auto& info) { return std::string(info.param.scenario); });

// ---- setters -----------------------------------------------------------------------------

struct SetterCase {
    const char* scenario;
    QString key;
    std::function<void(DeskSettings&)> set;
    std::function<QVariant(const DeskSettings&)> field;
    QVariant value;
    PrefValue written;
};

class SetterTest : public DeskSettingsTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, NotifiesStoresWritesThenSignalsTheNewValue) {
    const auto& c = GetParam();
    auto& s = start();
    store.clearLog();
    const QVariant before = c.field(s);

    const QByteArray signal = QByteArray::number(QSIGNAL_CODE) + c.key.toLatin1() + "Changed(" +
                              QByteArray(c.value.typeName()) + ")";
    QSignalSpy changed(&s, signal.constData());
    ASSERT_TRUE(changed.isValid()) << signal.toStdString();

    QStringList events;
    QObject::connect(&s, &DeskSettings::aboutToChange, [&] {
        // Observers hear of the change before the field moves or is written.
        if (events.isEmpty()) {
            EXPECT_EQ(c.field(s), before);
            EXPECT_FALSE(store.contains(c.key));
        }
        events << "about";
    });
    QObject::connect(&store, &Preferences::changed, [&](const QString& key) {
        // Memory first, then the store, and only then the field's own signal.
        EXPECT_EQ(c.field(s), c.value);
        EXPECT_EQ(changed.size(), events.count("about") - 1);
        events << "write " + key;
    });

    c.set(s);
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

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, SetterTest,
    ::testing::Values(
        SetterCase{"Breed", "breed", [](DeskSettings& s) { s.setBreed("kazu"); }, breed,
                   QString("kazu"), QString("kazu")},
        SetterCase{"CatSize", "catSize", [](DeskSettings& s) { s.setCatSize(280); }, catSize, 280.0,
                   280.0},
        SetterCase{"AlwaysOnTop", "alwaysOnTop", [](DeskSettings& s) { s.setAlwaysOnTop(false); },
                   onTop, false, false},
        SetterCase{"CatHidden", "catHidden", [](DeskSettings& s) { s.setCatHidden(true); }, hidden,
                   true, true},
        SetterCase{"GuardOn", "guardOn", [](DeskSettings& s) { s.setGuardOn(false); },
                   [](const DeskSettings& s) { return QVariant(s.guardOn()); }, false, false},
        SetterCase{"WarningSeconds", "warningSeconds",
                   [](DeskSettings& s) { s.setWarningSeconds(2.5); }, warning, 2.5, 2.5},
        SetterCase{"DidOnboard", "didOnboard", [](DeskSettings& s) { s.setDidOnboard(true); },
                   onboarded, true, true},
        SetterCase{"QuietOnCalls", "quietOnCalls",
                   [](DeskSettings& s) { s.setQuietOnCalls(false); }, quiet, false, false},
        SetterCase{"FocusWholeSites", "focusWholeSites",
                   [](DeskSettings& s) { s.setFocusWholeSites(true); }, wholeSites, true, true},
        SetterCase{"ShareUsage", "shareUsage", [](DeskSettings& s) { s.setShareUsage(false); },
                   share, false, false}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(DeskSettingsTest, SettingRulesNotifiesWritesTheWholeListThenSignals) {
    auto& s = start();
    store.clearLog();
    QStringList events;
    QObject::connect(&s, &DeskSettings::aboutToChange, [&] { events << "about"; });
    QObject::connect(&store, &Preferences::changed,
                     [&](const QString& key) { events << "write " + key; });
    QObject::connect(&s, &DeskSettings::rulesChanged, [&] { events << "signal"; });
    QSignalSpy changed(&s, &DeskSettings::rulesChanged);

    QList<SiteRule> rules = s.rules();
    rules[0].enabled = false; // an edit of one element in place
    s.setRules(rules);
    EXPECT_EQ(events, (QStringList{"about", "write rules", "signal"}));
    EXPECT_EQ(s.rules(), rules);
    EXPECT_EQ(storedRules(), rules);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QList<SiteRule>>(), rules);

    s.setRules(rules);
    EXPECT_EQ(writesOf("rules"), 2);
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(DeskSettingsTest, ListenerThatSetsTheFieldAgainLeavesStoreAndMemoryEqual) {
    auto& s = start();
    QObject::connect(&s, &DeskSettings::catSizeChanged, [&](double v) {
        if (v > 200)
            s.setCatSize(200);
    });
    QObject::connect(&s, &DeskSettings::rulesChanged, [&](const QList<SiteRule>& rules) {
        if (rules.size() > 1)
            s.setRules(rules.mid(0, 1));
    });

    s.setCatSize(280);
    EXPECT_EQ(s.catSize(), 200.0);
    EXPECT_EQ(store.value("catSize"), std::optional<PrefValue>(200.0));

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
    s.setRules({SiteRule::make("Mine", "example.com/$", true, RuleScope::Focus, "note")});
    const auto rules = s.rules();
    auto& again = start();
    EXPECT_EQ(again.breed(), "tux");
    EXPECT_EQ(again.catSize(), 110.0);
    EXPECT_EQ(again.warningSeconds(), 3.0);
    EXPECT_TRUE(again.catHidden());
    EXPECT_EQ(again.rules(), rules);
}

// ---- plain reads -------------------------------------------------------------------------

struct HomeCase {
    const char* scenario;
    std::optional<PrefValue> homeX;
    std::optional<PrefValue> homeY;
    std::optional<Point> expected;
};

class SavedHomeCase : public DeskSettingsTest, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(SavedHomeCase, ReadsTheRememberedHomeOnlyWhenHomeXHasAValue) {
    const auto& c = GetParam();
    if (c.homeX)
        store.seed("homeX", *c.homeX);
    if (c.homeY)
        store.seed("homeY", *c.homeY);
    EXPECT_EQ(start().savedHome(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, SavedHomeCase,
    ::testing::Values(HomeCase{"Neither", std::nullopt, std::nullopt, std::nullopt},
                      HomeCase{"OnlyY", std::nullopt, 40.0, std::nullopt},
                      HomeCase{"Both", 310.5, 40.0, Point{310.5, 40.0}},
                      HomeCase{"XWithoutY", 310.5, std::nullopt, Point{310.5, 0.0}},
                      HomeCase{"Integers", qint64(12), qint64(-3), Point{12.0, -3.0}},
                      HomeCase{"XAsNumberText", QString("12"), std::nullopt, Point{12.0, 0.0}},
                      HomeCase{"XOfAnotherKind", QByteArray("x"), 5.0, Point{0.0, 5.0}}),
    [](const auto& info) { return std::string(info.param.scenario); });

struct AwayCase {
    const char* scenario;
    std::optional<PrefValue> stored;
    double expected;
};

class AwayAfterCase : public DeskSettingsTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(AwayAfterCase, NinetySecondsUnlessAPositiveNumberIsStored) {
    if (GetParam().stored)
        store.seed("awayAfter", *GetParam().stored);
    EXPECT_EQ(start().awayAfter(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DeskSettings, AwayAfterCase,
    ::testing::Values(AwayCase{"Absent", std::nullopt, 90.0}, AwayCase{"Zero", 0.0, 90.0},
                      AwayCase{"Negative", qint64(-5), 90.0}, AwayCase{"NaN", kNaN, 90.0},
                      AwayCase{"Double", 30.5, 30.5}, AwayCase{"Integer", qint64(45), 45.0},
                      AwayCase{"NumberText", QString("120"), 120.0}),
    [](const auto& info) { return std::string(info.param.scenario); });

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
