// Seeded random loops over the stored rule-list reader and the pattern test: they must never
// crash, and where a property holds for every input it is checked.
#include "model/DeskSettings.h"
#include "model/SiteRule.h"

#include "FakePreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {
// Fixed so that a failing input comes up again on the next run. Each test adds its own offset from
// 0 to 8, so the loops do not walk through the same number sequence.
constexpr std::uint32_t kSeed = 0xB215C0u;
constexpr int kRounds = 3000;

class Random {
public:
    explicit Random(std::uint32_t seed) : m_engine(seed) {}

    // Gives 0 to n - 1, both ends included. n must be at least 1: with 0 the distribution would
    // get the range 0 to -1, which the standard does not allow. Callers guard against empty input
    // for that reason.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty, as below() needs at least one value to choose from. The result
    // is a reference into the list, so it lives only as long as the list does.
    template <typename T> const T& pick(const QList<T>& list) {
        return list[below(static_cast<int>(list.size()))];
    }

private:
    std::mt19937 m_engine;
};

// A decoded list must come back unchanged through the writer and the reader.
void expectStableRoundTrip(const QList<SiteRule>& rules, const QByteArray& from) {
    // A rule stored without an id gets one while it is read, so a null id here means the reader
    // skipped that step. A failed ASSERT leaves only this helper; the loop that called it goes on
    // with the next round.
    for (const auto& r : rules)
        ASSERT_FALSE(r.id.isNull()) << from.toStdString();
    const auto written = encodeRules(rules);
    ASSERT_TRUE(written) << from.toStdString();
    // Equality covers the id too. An id made up during the first read must therefore have been
    // written out, or the second read would make up another one and the lists would differ.
    EXPECT_EQ(decodeRules(*written), rules) << from.toStdString();
}

TEST(RuleFuzz, RandomBytesNeverCrashTheListReader) {
    Random rnd(kSeed);
    // JSON punctuation, digits and the letters of true, false and null. Four bytes in five come
    // from here, so the input gets further into the parser than pure noise would; the rest may be
    // any byte, including invalid UTF-8.
    const QByteArray alphabet = R"([]{}",:\ 0123456789.eE+-truefalsnidmpcoay$/)";
    for (int i = 0; i < kRounds; ++i) {
        QByteArray bytes;
        // 0 to 79 bytes, so empty input is tried as well.
        const int length = rnd.below(80);
        for (int j = 0; j < length; ++j)
            bytes += rnd.chance(80) ? alphabet[rnd.below(static_cast<int>(alphabet.size()))]
                                    : static_cast<char>(rnd.below(256));
        // Not reading is a fine answer for noise. Only a list that did read has a property to
        // check.
        if (const auto rules = decodeRules(bytes))
            expectStableRoundTrip(*rules, bytes);
    }
}

TEST(RuleFuzz, MutatedStoredListsReadWhatTheyCanAndStayStable) {
    Random rnd(kSeed + 1);
    const QByteArray valid = *encodeRules(SiteRule::defaultRules());
    // Valid JSON values put in wrong places, bare punctuation, keys and values the reader knows,
    // an escape for half a surrogate pair, and a lone quote that turns the rest of the text inside
    // out.
    const QList<QByteArray> tokens{"null",      "true",        "1", "\"\"",      "{}",
                                   "[]",        ",",           ":", "\"focus\"", "\"id\"",
                                   "\"scope\"", "\"\\ud800\"", "\""};
    int read = 0;
    for (int i = 0; i < kRounds; ++i) {
        QByteArray bytes = valid;
        const int mutations = 1 + rnd.below(3);
        // Removing bytes can empty the text before all one to three changes are made. The loop
        // stops then, because below(0) has no valid range.
        for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
            const int at = rnd.below(static_cast<int>(bytes.size()));
            switch (rnd.below(4)) {
            case 0:
                bytes[at] = static_cast<char>(rnd.below(256));
                break;
            case 1:
                bytes.remove(at, 1 + rnd.below(12));
                break;
            case 2:
                bytes.insert(at, rnd.pick(tokens));
                break;
            default:
                // Copies up to 20 bytes from one place to another, which yields doubled keys and
                // nested fragments. mid() returns its own copy, so inserting into the same array
                // does not disturb the source.
                bytes.insert(at, bytes.mid(rnd.below(static_cast<int>(bytes.size())), 20));
                break;
            }
        }
        const auto rules = decodeRules(bytes);
        if (!rules)
            continue;
        // Counts lists that read, even those with some rules left out, so that the check after the
        // loop can tell whether the success path was reached.
        ++read;
        expectStableRoundTrip(*rules, bytes);
    }
    // The loop must also reach the reader's success path, not only its failures.
    EXPECT_GT(read, 0);
}

// Builds one rule object from random parts and says, independently of the reader, whether
// a list holding it must read.
struct RandomObject {
    QJsonObject object;
    // Starts true and is only ever cleared: a single unreadable key is enough to lose the rule,
    // whatever the other keys hold.
    bool readable = true;
};

RandomObject randomRuleObject(Random& rnd) {
    RandomObject out;
    const QList<QJsonValue> others{QJsonValue(1), QJsonValue(true), QJsonValue(QJsonArray{}),
                                   QJsonValue(QJsonObject{}), QJsonValue(2.5)};
    const QString upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";

    // Each key: absent, null, its own type or another type.
    auto add = [&](const QString& key, bool required, const QList<QJsonValue>& good,
                   const QList<QJsonValue>& badOfRightType) {
        // Five kinds, drawn equally often. An absent key and a null one are expected to act alike:
        // harmless for an optional key, fatal for a required one.
        const int kind = rnd.below(5);
        if (kind == 0) {
            out.readable = out.readable && !required;
        } else if (kind == 1) {
            out.object.insert(key, QJsonValue::Null);
            out.readable = out.readable && !required;
        } else if (kind == 2 || badOfRightType.isEmpty()) {
            out.object.insert(key, rnd.pick(good));
        } else if (kind == 3) {
            out.object.insert(key, rnd.pick(badOfRightType));
            out.readable = false;
        } else {
            QJsonValue other = rnd.pick(others);
            // Skip a value that happens to be of the key's own type.
            if (other.type() == good.first().type())
                other = QJsonValue(QJsonArray{});
            out.object.insert(key, other);
            out.readable = false;
        }
    };
    // The id may be in either case but must be the plain 36 characters: braces around it, 35
    // characters or an empty text make the rule unreadable.
    add("id", false, {QJsonValue(upper), QJsonValue(upper.toLower())},
        {QJsonValue("{" + upper + "}"), QJsonValue(upper.left(35)), QJsonValue("")});
    add("name", true, {QJsonValue("A"), QJsonValue("")}, {});
    // A pattern of only a separator still reads. The reader checks that the pattern is text, not
    // that it can match something.
    add("pattern", true, {QJsonValue("a.com b.com/$"), QJsonValue(",")}, {});
    add("enabled", false, {QJsonValue(true), QJsonValue(false)}, {});
    add("scope", false, {QJsonValue("always"), QJsonValue("focus")},
        {QJsonValue("Focus"), QJsonValue(""), QJsonValue("never")});
    add("detail", false, {QJsonValue("note"), QJsonValue("")}, {});
    // An unknown key leaves readable untouched, since the reader is expected to ignore it.
    if (rnd.chance(20))
        out.object.insert("extra", rnd.pick(others));
    return out;
}

TEST(RuleFuzz, RandomRuleObjectsReadExactlyWhenEveryFieldIsReadable) {
    Random rnd(kSeed + 2);
    for (int i = 0; i < kRounds; ++i) {
        QJsonArray array;
        QStringList readableNames;
        const int count = rnd.below(4);
        for (int j = 0; j < count; ++j) {
            // The index replaces the name only where the name is already text. Setting it on an
            // object without a usable name would repair the object while readable still says
            // false.
            RandomObject o = randomRuleObject(rnd);
            // Each object tells which it is, should it read.
            if (o.object.value("name").isString())
                o.object.insert("name", QString::number(j));
            array.append(o.object);
            if (o.readable)
                readableNames << QString::number(j);
        }
        const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
        const auto rules = decodeRules(bytes);
        // The outer value is an array, so the read succeeds even when every element in it is bad;
        // the result is then an empty list.
        ASSERT_TRUE(rules) << bytes.toStdString();
        QStringList names;
        for (const SiteRule& r : *rules)
            names << r.name;
        // Compares which rules were kept and in what order. With three objects of which the middle
        // one lacks its pattern, both sides are "0", "2".
        EXPECT_EQ(names, readableNames) << bytes.toStdString();
        expectStableRoundTrip(*rules, bytes);
    }
}

// Joins 0 to maxParts parts, so the result may be empty. Neighbouring parts can also form new
// tokens, such as "https:/" and "/" becoming a whole scheme.
QString randomText(Random& rnd, const QStringList& parts, int maxParts) {
    QString out;
    const int n = rnd.below(maxParts + 1);
    for (int i = 0; i < n; ++i)
        out += rnd.pick(parts);
    return out;
}

const QStringList kPieceParts{"a",        "b",       ".",      "/",  "$",  "www.",
                              "m.",       "com",     ":",      "?",  "%",  "old.",
                              "https://", "http://", "a.com",  "/a", "/$", "//",
                              "\u00E9",   "https:/", "ttp://", "www"};
const QStringList kHostParts{"a", "b", ".", "com", "www.", "m.", "a.com", "old.", "xn--", "-"};
const QStringList kPathParts{"/", "a", "b", "/a", "$", "//", "%", "?", "."};

TEST(RuleFuzz, PatternTestKeepsItsPropertiesOnRandomInput) {
    Random rnd(kSeed + 3);
    for (int i = 0; i < kRounds * 3; ++i) {
        const QString piece = randomText(rnd, kPieceParts, 6);
        const QString host = randomText(rnd, kHostParts, 5);
        const QString path = randomText(rnd, kPathParts, 5);
        const auto context = [&] { return (piece + " | " + host + " | " + path).toStdString(); };

        const bool page = patternMatches(piece, host, path, false);
        const bool site = patternMatches(piece, host, path, true);
        // Whole-site only ever widens.
        if (page) {
            // Checked in one direction only. The reverse does not hold: a.com/$ covers a.com/b as
            // a whole site but not as a page.
            EXPECT_TRUE(site) << context();
        }
        // A scheme in front changes nothing.
        EXPECT_EQ(patternMatches("https://" + piece, host, path, false), page) << context();
        EXPECT_EQ(patternMatches("http://" + piece, host, path, true), site) << context();
    }
}

TEST(RuleFuzz, PiecesWithoutAHostNeverMatch) {
    Random rnd(kSeed + 4);
    // However these are joined, taking out the scheme texts leaves nothing but slashes, and
    // perhaps the "$" added below, so no host remains to compare with.
    const QStringList noHost{"/", "//", "https://", "http://"};
    for (int i = 0; i < kRounds; ++i) {
        QString piece = randomText(rnd, noHost, 4);
        if (rnd.chance(50))
            piece += u'$';
        const QString host = randomText(rnd, kHostParts, 5);
        const QString path = randomText(rnd, kPathParts, 5);
        EXPECT_FALSE(patternMatches(piece, host, path, rnd.chance(50)))
            << piece.toStdString() << " | " << host.toStdString();
    }
}

TEST(RuleFuzz, SplittingGivesNonEmptyPiecesWithoutSeparators) {
    Random rnd(kSeed + 5);
    // Tab and newline are in here because they do not separate: they must come out inside a piece.
    const QStringList parts{" ", ",", "a", "b.com", "/$", "\t", "\n", ", ", "  "};
    for (int i = 0; i < kRounds; ++i) {
        const QString pattern = randomText(rnd, parts, 8);
        const QStringList pieces = splitPattern(pattern);
        QString joined;
        for (const QString& p : pieces) {
            EXPECT_FALSE(p.isEmpty());
            EXPECT_FALSE(p.contains(u' ') || p.contains(u','));
            joined += p;
        }
        // Nothing but the separators is lost, and the order is kept.
        QString expected = pattern;
        expected.remove(u' ').remove(u',');
        EXPECT_EQ(joined, expected);
        // Splitting is stable: no piece is empty or holds a comma, so joining with commas and
        // splitting again must give the same list.
        EXPECT_EQ(splitPattern(pieces.join(u',')), pieces);
    }
}

TEST(RuleFuzz, DecisionSurvivesRandomAddresses) {
    Random rnd(kSeed + 6);
    FakePreferences store;
    DeskSettings settings(store);
    // Widens the focus rules, so that more of the random addresses run into a match.
    settings.setFocusWholeSites(true);
    const QStringList parts{
        "https://", "http://", "file://", "about:", "youtube.com", "www.",       "m.",   "/",
        "shorts",   "?",       "#",       "%",      "%2F",         ":",          "8080", "@",
        "[::1]",    " ",       "\u00FC",  "xn--",   ".",           "reddit.com", "$"};
    for (int i = 0; i < kRounds; ++i) {
        const QString address = randomText(rnd, parts, 8);
        const QUrl url(address);
        const auto rule = settings.matchingRule(url, rnd.chance(50));
        // With a host the answer is left open and the loop only has to get through; without one
        // there must be no rule, session or not.
        if (!addressParts(url).host) {
            EXPECT_FALSE(rule) << address.toStdString();
        }
        (void)addressParts(address);
    }
}
// The decision as first written down: each pattern lowered and split at every call, the list
// walked for the first rule with a matching piece, and for a let-through focus rule a second
// walk over the always rules.
const SiteRule* pieceByPieceDecision(const QList<SiteRule>& rules, const QUrl& url,
                                     bool focusActive, bool wholeSites,
                                     const QSet<QUuid>& letThrough) {
    const AddressParts address = addressParts(url);
    if (!address.host)
        return nullptr;
    const QString host = address.host->toLower();
    const QString path = address.path.toLower();
    const auto covers = [&](const SiteRule& rule, bool wholeSite) {
        for (const QString& piece : splitPattern(rule.pattern.toLower()))
            if (patternMatches(piece, host, path, wholeSite))
                return true;
        return false;
    };
    const SiteRule* first = nullptr;
    for (const SiteRule& rule : rules) {
        const bool focus = rule.scope == RuleScope::Focus;
        // A focus rule outside a session and a disabled rule are passed over before their patterns
        // are looked at, so they cannot hide a later rule.
        if ((focus && !focusActive) || !rule.enabled)
            continue;
        // Only focus rules are widened to whole sites. An always rule keeps to its pages whatever
        // the setting says.
        if (covers(rule, focus && wholeSites)) {
            // Points into the caller's list, which must outlive the result.
            first = &rule;
            break;
        }
    }
    if (!first || first->scope == RuleScope::Always || !letThrough.contains(first->id))
        return first;
    // Starts at the top again, yet finds only rules after the first match: an always rule before
    // it that covers the page would have been the first match itself.
    for (const SiteRule& rule : rules)
        if (rule.enabled && rule.scope == RuleScope::Always && covers(rule, false))
            return &rule;
    return nullptr;
}

TEST(RuleFuzz, TheDecisionOnTheCompiledListIsThePieceByPieceDecision) {
    Random rnd(kSeed + 8);
    const QStringList pieces{
        "a.com",       "a.com/a",   "a.com/$",  "www.a.com/a/", "HTTPS://A.com/A",
        "old.a.com/$", "b.com/a/$", "a.com/a$", "m.a.com",      "a.com//",
        "/a.com",      "a.com:80",  "b.com",    "a.com/a/b",    "http://www.b.com/$",
        "a.com$",      "www.",      "$",        "a.com/A/$",    "\u00E9.com"};
    const QStringList separators{" ", ",", ", ", "  "};
    // "xa.com" ends in the letters of a.com without a dot before them, "A.COM" tests lowering, and
    // "xn--9ca.com" is the ASCII form of the accented host among the pieces.
    const QStringList hosts{"a.com", "www.a.com", "m.a.com", "b.a.com", "old.a.com",
                            "b.com", "www.b.com", "xa.com",  "A.COM",   "xn--9ca.com"};
    const QStringList paths{"", "/", "/a", "/a/", "/a/b", "/A", "/b", "/ab", "/a?x=1", "/%61"};
    for (int i = 0; i < kRounds; ++i) {
        QList<SiteRule> rules;
        QSet<QUuid> letThrough;
        const int count = rnd.below(7);
        for (int j = 0; j < count; ++j) {
            QString pattern;
            for (int k = rnd.below(4); k > 0; --k)
                pattern += rnd.pick(pieces) + rnd.pick(separators);
            rules << SiteRule::make(QString::number(j), pattern, rnd.chance(80),
                                    rnd.chance(50) ? RuleScope::Focus : RuleScope::Always);
            // Always rules may land in this set too. That must change nothing, as only focus rules
            // can be let through.
            if (rnd.chance(40))
                letThrough.insert(rules.last().id);
        }
        const CompiledRules compiled(rules);
        const bool focusActive = rnd.chance(70);
        const bool wholeSites = rnd.chance(50);
        for (int k = 0; k < 4; ++k) {
            const QUrl url(
                (rnd.chance(90) ? QStringLiteral("https://") : QStringLiteral("file://")) +
                rnd.pick(hosts) + rnd.pick(paths));
            const SiteRule* expected =
                pieceByPieceDecision(rules, url, focusActive, wholeSites, letThrough);
            // Compared by name, not by pointer, so it does not matter which list the pointers lead
            // into. Names are indexes and cannot clash with "none".
            const SiteRule* decided = compiled.decide(url, focusActive, wholeSites, letThrough);
            ASSERT_EQ(decided ? decided->name : QString("none"),
                      expected ? expected->name : QString("none"))
                << url.toString().toStdString() << " over " << encodeRules(rules)->toStdString();
        }
    }
}

// What was read strictly before reads the same now, so the decision on it is unchanged; the
// tolerant reading only adds addresses.
TEST(RuleFuzz, TolerantReadingAgreesWithStrictReadingWhereThatOneReads) {
    Random rnd(kSeed + 7);
    const QStringList parts{"https://", "http://", "about:", "file://", "youtube.com", "www.",
                            "/",        "shorts",  "?",      "#",       "%",           "%2F",
                            "%41",      "|",       "{",      "^",       "`",           "\\",
                            ":",        "8080",    "@",      "=",       "&",           "x"};
    for (int i = 0; i < kRounds; ++i) {
        const QString address = randomText(rnd, parts, 8);
        const QUrl strict(address, QUrl::StrictMode);
        const std::optional<QUrl> tolerant = parseAddress(address);
        if (tolerant) {
            EXPECT_FALSE(tolerant->scheme().isEmpty()) << address.toStdString();
        }
        // Where the strict reading fails there is nothing to agree with, and the tolerant one may
        // read or refuse as it likes.
        if (!strict.isValid() || strict.scheme().isEmpty())
            continue;
        if (!tolerant) {
            // Only a web address without a host is dropped now.
            EXPECT_TRUE(strict.host().isEmpty()) << address.toStdString();
            continue;
        }
        // The whole URL must be equal, query and fragment included, not only the host and path the
        // rules look at.
        EXPECT_EQ(*tolerant, strict) << address.toStdString();
        EXPECT_EQ(addressParts(*tolerant), addressParts(strict)) << address.toStdString();
    }
}
} // namespace
