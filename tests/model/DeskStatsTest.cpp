/*
 * Tests how the per-day tab and focus counters are loaded, counted, rolled over at midnight and
 * written back. Most tests seed a fake preference store, set a fake clock, and only then call
 * start(), because the object under test reads stored state while it is being constructed.
 * Afterwards the clock is moved or a method called, and both the values in memory and the raw
 * stored values are checked. The stored history is decoded by a separate helper, so an encoding
 * error cannot cancel itself out. Two parameterised suites cover unreadable history blobs and the
 * choice of day key by time zone.
 */
#include "model/DeskStats.h"

#include "FakeClock.h"
#include "FakePreferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {
using Day = DeskStats::Day;
using History = QMap<QString, Day>;

// Builds a stored history blob for seeding. The keys are day strings and the three field names
// must match those read in storedHistory().
QByteArray historyJson(const History& history) {
    QJsonObject o;
    for (auto it = history.begin(); it != history.end(); ++it)
        o.insert(it.key(), QJsonObject{{"closed", it->closed},
                                       {"selfClosed", it->selfClosed},
                                       {"focus", it->focus}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Shared fixture: one store, one clock and the object under test. A test that needs earlier state
// must seed the store before start(); with no seeding, start() behaves as a first run.
class DeskStatsTest : public ::testing::Test {
protected:
    DeskStatsTest() {
        // An hour east of UTC, so a key taken in UTC would be a day off near midnight.
        clock.setTimeZone(QTimeZone(3600));
        at(QDate(2025, 3, 7), QTime(10, 0));
    }

    // Moves the clock in local time. The default of noon keeps tests that only care about the date
    // well away from midnight. Moving the clock does not itself roll the day over; that waits for
    // a call such as recordTabClosed() or rolloverIfNeeded().
    void at(QDate date, QTime time = QTime(12, 0)) { clock.setLocal(QDateTime(date, time)); }

    // Constructs the object from whatever the store and clock hold now. A second call would
    // destroy the earlier object, so references from the first would dangle.
    DeskStats& start() {
        stats = std::make_unique<DeskStats>(store, clock);
        return *stats;
    }

    // The history as it is stored, read back independently of DeskStats.
    History storedHistory() const {
        // No stored blob gives an empty history. A missing or mistyped field reads as zero here,
        // so this helper is more lenient than the code under test and cannot show that a field was
        // absent.
        History out;
        const auto data = store.data("stats.history");
        if (!data)
            return out;
        const QJsonObject o = QJsonDocument::fromJson(*data).object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonObject e = it->toObject();
            out.insert(it.key(),
                       {e["closed"].toInt(), e["selfClosed"].toInt(), e["focus"].toDouble()});
        }
        return out;
    }

    // The object under test keeps using this store and clock after construction, so both are
    // declared before it: members are destroyed in reverse order, and stats must go first.
    FakePreferences store;
    FakeClock clock;
    std::unique_ptr<DeskStats> stats;
};

TEST_F(DeskStatsTest, FirstStartEverStoresTodayZeroCountersAndOneEmptyDay) {
    auto& s = start();
    EXPECT_EQ(s.day(), "2025-03-07");
    // QStringList equality depends on order, so this pins the sequence of the writes as well as
    // which keys are written.
    EXPECT_EQ(
        store.writtenKeys(),
        (QStringList{"stats.day", "stats.closedToday", "stats.selfClosedToday", "stats.pausesToday",
                     "stats.closedTotal", "stats.focusToday", "stats.history"}));
    EXPECT_EQ(store.text("stats.day"), "2025-03-07");
    for (const char* key :
         {"stats.closedToday", "stats.selfClosedToday", "stats.pausesToday", "stats.closedTotal"})
        EXPECT_EQ(store.intValue(key), 0) << key;
    EXPECT_EQ(store.value("stats.focusToday"), std::optional<PrefValue>(0.0));
    EXPECT_EQ(storedHistory(), (History{{"2025-03-07", Day{0, 0, 0.0}}}));
}

// With counters but no stored day, the old counts have no date to go under, so they are filed
// under an empty key. Only the total carries on into today.
TEST_F(DeskStatsTest, CountersWithoutADayAreBackFilledUnderTheEmptyKeyAndPrunedFirst) {
    store.seed("stats.closedToday", qint64{3});
    store.seed("stats.selfClosedToday", qint64{1});
    store.seed("stats.focusToday", 12.5);
    store.seed("stats.closedTotal", qint64{9});
    auto& s = start();
    EXPECT_EQ(s.closedToday(), 0);
    EXPECT_EQ(s.selfClosedToday(), 0);
    EXPECT_EQ(s.focusSecondsToday(), 0.0);
    EXPECT_EQ(s.closedTotal(), 9);
    EXPECT_EQ(storedHistory(), (History{{"", Day{3, 1, 12.5}}, {"2025-03-07", Day{0, 0, 0.0}}}));

    // Thirteen more days fill the history to 15 entries: the empty key goes first.
    for (int i = 1; i <= 13; ++i) {
        // The history starts with two entries, the empty key and 7 March. Twelve new days bring it
        // to 14, and the thirteenth, 20 March, makes 15, so the smallest key is dropped. An empty
        // string sorts before any date.
        at(QDate(2025, 3, 7).addDays(i));
        s.rolloverIfNeeded();
    }
    const History h = storedHistory();
    EXPECT_EQ(h.size(), 14);
    EXPECT_FALSE(h.contains(""));
    EXPECT_EQ(h.firstKey(), "2025-03-07");
    EXPECT_EQ(h.lastKey(), "2025-03-20");
}

// The stored day is the day before the clock's, so start() itself rolls over: the daily counters
// go to zero, yesterday's entry stays and an empty one for today is added.
TEST_F(DeskStatsTest, StartOnALaterDayStartsAtZeroAndKeepsTotalAndHistory) {
    store.seed("stats.day", QString("2025-03-06"));
    store.seed("stats.closedToday", qint64{4});
    store.seed("stats.selfClosedToday", qint64{2});
    store.seed("stats.pausesToday", qint64{1});
    store.seed("stats.focusToday", 300.0);
    store.seed("stats.closedTotal", qint64{20});
    store.seed("stats.history", historyJson({{"2025-03-06", Day{4, 2, 300.0}}}));
    auto& s = start();
    EXPECT_EQ(s.day(), "2025-03-07");
    EXPECT_EQ(s.closedToday(), 0);
    EXPECT_EQ(s.selfClosedToday(), 0);
    EXPECT_EQ(s.pausesToday(), 0);
    EXPECT_EQ(s.focusSecondsToday(), 0.0);
    EXPECT_EQ(s.closedTotal(), 20);
    EXPECT_EQ(storedHistory(),
              (History{{"2025-03-06", Day{4, 2, 300.0}}, {"2025-03-07", Day{0, 0, 0.0}}}));
}

TEST_F(DeskStatsTest, TabClosedJustAfterMidnightCountsForTheNewDay) {
    // One second before local midnight is 22:59:59 UTC, and the later time is 23:00:01 UTC on the
    // same UTC date. Only a key taken in local time changes between the two closes.
    at(QDate(2025, 3, 7), QTime(23, 59, 59));
    auto& s = start();
    s.recordTabClosed();
    at(QDate(2025, 3, 8), QTime(0, 0, 1));
    // No explicit rollover comes first: recordTabClosed() has to notice the new day before it
    // counts, or this close would land on 7 March.
    s.recordTabClosed();
    EXPECT_EQ(s.day(), "2025-03-08");
    EXPECT_EQ(s.closedToday(), 1);
    EXPECT_EQ(s.closedTotal(), 2);
    EXPECT_EQ(storedHistory(),
              (History{{"2025-03-07", Day{1, 0, 0.0}}, {"2025-03-08", Day{1, 0, 0.0}}}));
    EXPECT_EQ(store.intValue("stats.closedToday"), 1);
    EXPECT_EQ(store.intValue("stats.closedTotal"), 2);
}

TEST_F(DeskStatsTest, FourteenDaysAndANewOneLeaveTheNewestFourteen) {
    History h;
    // Each day's closed count equals its day of the month, so the check on 2 March also shows that
    // the surviving entries kept their own values.
    for (int i = 1; i <= 14; ++i)
        h.insert(QDate(2025, 3, i).toString(u"yyyy-MM-dd"), Day{i, 0, 0.0});
    store.seed("stats.day", QString("2025-03-14"));
    store.seed("stats.history", historyJson(h));
    at(QDate(2025, 3, 15));
    auto& s = start();
    EXPECT_EQ(s.history().size(), 14);
    EXPECT_FALSE(s.history().contains("2025-03-01"));
    EXPECT_EQ(s.history().value("2025-03-02"), (Day{2, 0, 0.0}));
    EXPECT_TRUE(s.history().contains("2025-03-15"));
    EXPECT_EQ(storedHistory(), s.history());
}

struct HistoryCase {
    const char* scenario;
    QByteArray json;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class StoredHistoryFault : public DeskStatsTest,
                           public ::testing::WithParamInterface<HistoryCase> {};

// Reading is all or nothing: one bad entry loses the whole stored history, which the
// next store replaces with today's entry alone.
TEST_P(StoredHistoryFault, ReadsAsAnEmptyHistory) {
    // The stored day matches the clock, so start() does not roll over. A rollover would add an
    // entry for today and hide whether the blob was read as empty.
    store.seed("stats.day", QString("2025-03-07"));
    store.seed("stats.history", GetParam().json);
    auto& s = start();
    EXPECT_TRUE(s.history().isEmpty());
    s.persist();
    EXPECT_EQ(storedHistory(), (History{{"2025-03-07", Day{0, 0, 0.0}}}));
}

// One valid entry without the enclosing braces, so that cases can combine it with a bad neighbour
// or leave the JSON unclosed.
const QByteArray kGood = R"("2025-03-05":{"closed":2,"selfClosed":1,"focus":90.5})";

// Where kGood appears beside a bad entry, the case shows that the good one is lost too. In
// TopLevelArray, mid(13) cuts off the quoted ten-character date and the colon, leaving a bare
// object inside an array. The scenario names become test names, so they must be unique and contain
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    DeskStats, StoredHistoryFault,
    ::testing::Values(
        HistoryCase{.scenario = "EntryWithoutFocus",
                    .json = "{" + kGood + R"(,"2025-03-06":{"closed":1,"selfClosed":0}})"},
        HistoryCase{.scenario = "EntryWithoutSelfClosed",
                    .json = R"({"2025-03-06":{"closed":1,"focus":0}})"},
        HistoryCase{.scenario = "FractionalClosed",
                    .json = R"({"2025-03-06":{"closed":1.5,"selfClosed":0,"focus":0}})"},
        HistoryCase{.scenario = "ClosedAsText",
                    .json = R"({"2025-03-06":{"closed":"1","selfClosed":0,"focus":0}})"},
        HistoryCase{.scenario = "FocusAsText",
                    .json = R"({"2025-03-06":{"closed":1,"selfClosed":0,"focus":"9"}})"},
        HistoryCase{.scenario = "FocusNull",
                    .json = R"({"2025-03-06":{"closed":1,"selfClosed":0,"focus":null}})"},
        HistoryCase{.scenario = "ClosedBeyondIntegerRange",
                    .json = R"({"2025-03-06":{"closed":1e12,"selfClosed":0,"focus":0}})"},
        HistoryCase{.scenario = "EntryNotAnObject", .json = "{" + kGood + R"(,"2025-03-06":3})"},
        HistoryCase{.scenario = "TopLevelArray", .json = "[" + kGood.mid(13) + "]"},
        HistoryCase{.scenario = "TruncatedJson", .json = "{" + kGood},
        HistoryCase{.scenario = "NotJsonAtAll", .json = "\x89PNG"}),
    [](const auto& info) { return std::string(info.param.scenario); });

// The counterpart to the fault cases: an unknown field does not spoil an entry. Both focus values
// are exact in binary, so comparing with equality is sound.
TEST_F(DeskStatsTest, WellFormedHistoryIsReadWithFractionalFocusAndExtraKeys) {
    store.seed("stats.day", QString("2025-03-07"));
    store.seed("stats.history",
               QByteArray("{" + kGood +
                          R"(,"2025-03-06":{"closed":0,"selfClosed":4,"focus":0.25,"x":1}})"));
    auto& s = start();
    EXPECT_EQ(s.history(),
              (History{{"2025-03-05", Day{2, 1, 90.5}}, {"2025-03-06", Day{0, 4, 0.25}}}));
}

TEST_F(DeskStatsTest, HistoryStoredUnderAnotherTypeReadsAsEmpty) {
    store.seed("stats.day", QString("2025-03-07"));
    // The text is valid history JSON, but it is stored as a QString instead of a QByteArray, so
    // the type alone makes it unreadable.
    store.seed("stats.history", QString::fromUtf8("{" + kGood + "}"));
    EXPECT_TRUE(start().history().isEmpty());
}

// Pauses have no field in a history entry, so the separate counter is their only record and a day
// change discards it.
TEST_F(DeskStatsTest, StoredPausesAreKeptUntilTheDayChangesThenZero) {
    store.seed("stats.day", QString("2025-03-07"));
    store.seed("stats.pausesToday", qint64{3});
    auto& s = start();
    EXPECT_EQ(s.pausesToday(), 3);
    s.recordTabClosed();
    EXPECT_EQ(store.intValue("stats.pausesToday"), 3);
    at(QDate(2025, 3, 8));
    s.recordTabClosed();
    EXPECT_EQ(s.pausesToday(), 0);
    EXPECT_EQ(store.intValue("stats.pausesToday"), 0);
}

TEST_F(DeskStatsTest, ClockSetBackToAKeptDayCarriesOnFromThatDaysTotals) {
    store.seed("stats.day", QString("2025-03-08"));
    store.seed("stats.closedToday", qint64{1});
    store.seed("stats.pausesToday", qint64{2});
    store.seed("stats.closedTotal", qint64{6});
    store.seed("stats.history",
               historyJson({{"2025-03-07", Day{5, 2, 60.0}}, {"2025-03-08", Day{1, 0, 0.0}}}));
    // Matches the seeded day, so start() keeps the seeded counters and the first rollover is the
    // backward one below.
    at(QDate(2025, 3, 8));
    auto& s = start();

    at(QDate(2025, 3, 7), QTime(22, 0));
    // Going back reloads the entry for 7 March, 5 closed, 2 self-closed and 60 seconds, and then
    // counts this close: 5 becomes 6 and the total goes from 6 to 7. Pauses restart at zero
    // because the entry holds none.
    s.recordTabClosed();
    EXPECT_EQ(s.closedToday(), 6);
    EXPECT_EQ(s.selfClosedToday(), 2);
    EXPECT_EQ(s.focusSecondsToday(), 60.0);
    EXPECT_EQ(s.pausesToday(), 0);
    EXPECT_EQ(s.closedTotal(), 7);

    // And back to the real day: its entry was kept too.
    at(QDate(2025, 3, 8));
    s.rolloverIfNeeded();
    EXPECT_EQ(s.closedToday(), 1);
    EXPECT_EQ(storedHistory(),
              (History{{"2025-03-07", Day{6, 2, 60.0}}, {"2025-03-08", Day{1, 0, 0.0}}}));
}

struct ZoneCase {
    const char* scenario;
    int offsetSeconds;
    const char* key;
};

// Builds its own store and clock, since DeskStatsTest fixes the zone at one hour east.
class DayKeyZone : public ::testing::TestWithParam<ZoneCase> {};

// One instant, 2025-03-07 23:30 UTC, is a different day in different zones.
TEST_P(DayKeyZone, FollowsTheClocksTimeZone) {
    FakePreferences store;
    FakeClock clock(
        QDateTime(QDate(2025, 3, 7), QTime(23, 30), QTimeZone::utc()).toSecsSinceEpoch());
    clock.setTimeZone(QTimeZone(GetParam().offsetSeconds));
    DeskStats s(store, clock);
    EXPECT_EQ(s.day(), GetParam().key);
}

// Nine hours east gives 08:30 on the 8th and eight hours west 15:30 on the 7th. Half an hour east
// lands exactly on 00:00, which must already count as the new day. The offsets are fixed, so
// daylight saving plays no part.
INSTANTIATE_TEST_SUITE_P(
    DeskStats, DayKeyZone,
    ::testing::Values(
        ZoneCase{.scenario = "Utc", .offsetSeconds = 0, .key = "2025-03-07"},
        ZoneCase{.scenario = "Tokyo", .offsetSeconds = 9 * 3600, .key = "2025-03-08"},
        ZoneCase{.scenario = "LosAngeles", .offsetSeconds = -8 * 3600, .key = "2025-03-07"},
        ZoneCase{.scenario = "HalfHourEast", .offsetSeconds = 1800, .key = "2025-03-08"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(DeskStatsTest, DayKeyHasAsciiDigitsUnderAnArabicLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    ASSERT_NE(QLocale().toString(7), "7"); // the locale really has other digits
    // A first start writes the day key, so the key is formed while the Arabic locale is the
    // default. The default is process-wide, hence the restore straight afterwards.
    auto& s = start();
    QLocale::setDefault(saved);
    EXPECT_EQ(s.day(), "2025-03-07");
}

TEST_F(DeskStatsTest, ObserversAreToldBeforeEachChangeAndGetTheNewValueAfter) {
    store.seed("stats.day", QString("2025-03-07"));
    store.seed("stats.closedTotal", qint64{7});
    auto& s = start();
    QStringList events;
    // The handlers run synchronously inside recordTabClosed(), so this one sees the counters as
    // they stand between the two changes. The second "before" therefore shows today already at 1
    // and the total still at 7.
    QObject::connect(&s, &DeskStats::aboutToChange, [&] {
        events << QString("before %1/%2").arg(s.closedToday()).arg(s.closedTotal());
    });
    QObject::connect(&s, &DeskStats::closedTodayChanged,
                     [&](int v) { events << QString("today %1").arg(v); });
    QObject::connect(&s, &DeskStats::closedTotalChanged,
                     [&](int v) { events << QString("total %1").arg(v); });
    s.recordTabClosed();
    EXPECT_EQ(events, (QStringList{"before 0/7", "today 1", "before 1/7", "total 8"}));
}

// The store is checked only after persist(), so this test does not establish whether the setters
// write anything by themselves.
TEST_F(DeskStatsTest, CallerSetCountersReachTheStoreAndTodaysEntryOnPersist) {
    auto& s = start();
    s.setSelfClosedToday(s.selfClosedToday() + 1);
    s.setFocusSecondsToday(s.focusSecondsToday() + 61.5);
    s.persist();
    EXPECT_EQ(store.intValue("stats.selfClosedToday"), 1);
    EXPECT_EQ(store.value("stats.focusToday"), std::optional<PrefValue>(61.5));
    EXPECT_EQ(storedHistory().value("2025-03-07"), (Day{0, 1, 61.5}));
}

TEST_F(DeskStatsTest, HistoryThatCannotBeEncodedIsNotStoredAndMemoryStays) {
    auto& s = start();
    const auto before = store.data("stats.history");
    // The first start has already written stats.history. Clearing the log, which leaves the stored
    // values in place, makes writtenKeys() cover only the persist() below.
    store.clearLog();
    // JSON has no representation for NaN, so today's entry cannot be encoded. The old blob must
    // survive, while the plain counters are still written.
    s.setFocusSecondsToday(std::numeric_limits<double>::quiet_NaN());
    s.persist();
    EXPECT_FALSE(store.writtenKeys().contains("stats.history"));
    EXPECT_EQ(store.data("stats.history"), before);
    EXPECT_TRUE(store.writtenKeys().contains("stats.closedToday"));
    EXPECT_TRUE(std::isnan(s.focusSecondsToday()));
}

TEST_F(DeskStatsTest, HugeStoredTotalIsHeldAtTheTopInsteadOfOverflowing) {
    store.seed("stats.day", QString("2025-03-07"));
    // 2 to the power 40 is far above the int maximum of 2147483647. The total must be capped on
    // reading and must also not wrap when one more close is added.
    store.seed("stats.closedTotal", qint64{1} << 40);
    auto& s = start();
    s.recordTabClosed();
    EXPECT_EQ(s.closedTotal(), std::numeric_limits<int>::max());
}
// Counts as the program writes them: none below zero, no more focus than a day holds.
TEST_F(DeskStatsTest, StoredCountsAreHeldWithinWhatTheProgramCanWrite) {
    store.seed("stats.day", QString("2025-03-07"));
    store.seed("stats.closedToday", qint64{-4});
    // Stored as a floating-point value, unlike the other counts here; it must still come out as
    // zero.
    store.seed("stats.selfClosedToday", -2.0);
    store.seed("stats.pausesToday", qint64{-1});
    store.seed("stats.closedTotal", qint64{-9});
    store.seed("stats.focusToday", 1e12);
    // Out-of-range numbers are corrected field by field and the rest of the entry is kept, so 5
    // March keeps its 2 closed tabs. This differs from the fault cases, where a closed count too
    // large for an int loses the whole history.
    store.seed("stats.history",
               QByteArray(R"({"2025-03-06":{"closed":-3,"selfClosed":-1,"focus":-50},)"
                          R"("2025-03-05":{"closed":2,"selfClosed":0,"focus":1e300}})"));
    auto& s = start();
    EXPECT_EQ(s.closedToday(), 0);
    EXPECT_EQ(s.selfClosedToday(), 0);
    EXPECT_EQ(s.pausesToday(), 0);
    EXPECT_EQ(s.closedTotal(), 0);
    // The cap is 90000 seconds, or 25 hours, the length of a day on which clocks go back an hour.
    EXPECT_EQ(s.focusSecondsToday(), 25 * 3600.0);
    EXPECT_EQ(s.history().value("2025-03-06"), (Day{0, 0, 0.0}));
    EXPECT_EQ(s.history().value("2025-03-05"), (Day{2, 0, 25 * 3600.0}));
    // NaN compares false with both limits, so an ordinary range clamp could let it through. The
    // stored day still matches the clock, so the zero comes from reading the value and not from a
    // rollover.
    store.seed("stats.focusToday", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(DeskStats(store, clock).focusSecondsToday(), 0.0);
}
} // namespace
