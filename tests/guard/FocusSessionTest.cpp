/*
 * Drives a focus session through fake clocks, timers and services, and checks the text of its
 * countdown. The fixture builds one session on a single clock: runTo advances the uptime so that
 * one-second ticks fire, while clock.sleep, clock.setWallTime and clock.advance change the time
 * without a tick. Results are read from four places: the session's own getters, the usage events
 * in sink, the values written to store and the callbacks noted in log. Some tests replace those
 * callbacks, for instance to let an updater try its install at each change.
 */
#include "guard/FocusSession.h"

#include "FakeAppWindows.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeUpdaterFramework.h"
#include "FakeWorkspace.h"
#include "RecordingUsageSink.h"
#include "guard/AppUpdater.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// std::get throws when the property holds another type, so a minute count sent as a double fails
// the test instead of being converted.
qint64 intProp(const RecordingUsageSink::Event& e, const QString& key) {
    return std::get<qint64>(e.properties.value(key));
}
bool boolProp(const RecordingUsageSink::Event& e, const QString& key) {
    return std::get<bool>(e.properties.value(key));
}

// Members are initialised in the order of their declaration. The clock comes first because wall0
// and up0 read it, and the session comes after everything its constructor is given; moving it up
// would hand it objects that do not exist yet.
class FocusSessionTest : public ::testing::Test {
protected:
    FocusSessionTest() {
        // By now all members have been constructed; clearing here keeps anything stored along the
        // way out of focusWrites().
        store.clearLog();
        // The number is how many usage events exist when the callback runs, which makes the order
        // testable: change@1 after a start means that focus_started was recorded before onChange
        // was called.
        session.onChange = [this] { log << QStringLiteral("change@%1").arg(sink.events().size()); };
        session.onFinished = [this] { log << QStringLiteral("finished"); };
    }

    // Seconds of uptime since the fixture was made; the fake timers run on the uptime.
    double up() const { return clock.uptime() - up0; }
    // Takes a point on the uptime, not a duration: runTo(60) followed by runTo(61) advances one
    // second. Time spent in clock.sleep moves only the wall clock and is not counted here.
    void runTo(double t) { scheduler.advance(t - up()); }
    double wall() const { return clock.wallTime() - wall0; }
    // Every value written for today's focus seconds, in order.
    QList<double> focusWrites() const {
        QList<double> out;
        // Entries without a value are skipped because there would be nothing to read from them.
        // The numbers are running totals for the day, not increments.
        for (const auto& w : store.log())
            if (w.key == PrefKey::statsFocusToday && w.value)
                out << std::get<double>(*w.value);
        return out;
    }

    FakeClock clock;
    const double wall0 = clock.wallTime();
    const double up0 = clock.uptime();
    FakeScheduler scheduler{clock};
    FakeWorkspace workspace;
    FakeNotifications notifications;
    FakePreferences store;
    DeskStats stats{store, clock};
    DeskSettings settings{store};
    RecordingUsageSink sink;
    FocusSession session{clock, scheduler, workspace, notifications, stats, settings};
    QStringList log;
};

TEST_F(FocusSessionTest, StopWithoutSessionDoesNothing) {
    session.stop(false);
    session.stop(true);
    EXPECT_TRUE(sink.events().isEmpty());
    EXPECT_TRUE(focusWrites().isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(FocusSessionTest, StartTicksEverySecondInCommonModeAndAsksForNotifications) {
    session.start(25);
    // Must be an ASSERT: the lines below read the first timer, and an empty list has none.
    ASSERT_EQ(scheduler.timers().size(), 1);
    EXPECT_DOUBLE_EQ(scheduler.timers().first().interval, 1.0);
    // In the default run loop mode a timer stops firing while a menu is tracked, which would delay
    // both the ticks and the end of the session.
    EXPECT_EQ(scheduler.timers().first().mode, RunLoopMode::Common);
    EXPECT_EQ(notifications.requests(), 1);
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.plannedMinutes(), 25);
    EXPECT_EQ(session.startedAt(), clock.wallTime());
    ASSERT_EQ(sink.names(), QStringList{"focus_started"});
    EXPECT_EQ(intProp(sink.events()[0], "minutes"), 25);
    EXPECT_EQ(log, QStringList{"change@1"});

    // The clock keeps running while a menu is open.
    scheduler.enterModal();
    runTo(20.0);
    scheduler.exitModal();
    EXPECT_DOUBLE_EQ(*session.remaining(), 25 * 60 - 20.0);
}

TEST_F(FocusSessionTest, StartDuringUnlimitedSessionEndsItFirst) {
    session.start(std::nullopt);
    // A session without a plan is reported as 0 minutes, and the same 0 comes back as "planned"
    // when it ends.
    EXPECT_EQ(intProp(sink.events()[0], "minutes"), 0);
    runTo(90.0);
    // Runs a complete stop of the old session, marked as not completed, before the new one begins;
    // the order of the events below depends on it.
    session.start(25);

    ASSERT_EQ(sink.names(), (QStringList{"focus_started", "focus_ended", "focus_started"}));
    const auto& ended = sink.events()[1];
    EXPECT_FALSE(boolProp(ended, "completed"));
    // Whole minutes, cut off: 90 s are 1.5 minutes and give 1, where rounding would give 2.
    EXPECT_EQ(intProp(ended, "minutes"), 1);
    EXPECT_EQ(intProp(ended, "planned"), 0);
    EXPECT_EQ(intProp(sink.events()[2], "minutes"), 25);
    // onChange after the end, and again after the new start.
    EXPECT_EQ(log, (QStringList{"change@1", "change@2", "change@3"}));
    // The tick at 60 s wrote the first total; the stop inside start() added the remaining 30 s.
    // Without that stop they would be lost.
    EXPECT_EQ(focusWrites(), (QList<double>{60.0, 90.0}));
    EXPECT_EQ(session.plannedMinutes(), 25);
    EXPECT_DOUBLE_EQ(session.elapsed(), 0.0);
    EXPECT_EQ(notifications.requests(), 2);
    scheduler.runPending();
    ASSERT_EQ(scheduler.timers().size(), 1); // the old session's timer is gone
}

// Ways for time to pass without ticks. In both sleep cases only the wall clock moves, and they
// differ in whether a wake notification reaches the session before its next tick.
enum class Gap { SleepThenWake, SleepNoWake, LateTimer };

struct GapCase {
    const char* name;
    Gap kind;
    double seconds;
    // Seconds by which the session's start is expected to move forward; a later start means less
    // elapsed time.
    double subtracted;
};

class FocusSessionGaps : public FocusSessionTest, public ::testing::WithParamInterface<GapCase> {};

// The expected values follow from comparing how far the wall clock and the uptime have moved.
// After 2.1 s asleep they differ by 2.1, which is over the limit, and the start moves by the full
// 2.1, not by the excess of 0.1. A difference of exactly 2.0 is left alone. The late timer's 3 s
// move both clocks, so there is no difference and nothing is subtracted.
TEST_P(FocusSessionGaps, OnlySleepLongerThanTwoSecondsIsSubtracted) {
    const GapCase c = GetParam();
    session.start(25);
    const double start = *session.startedAt();
    runTo(60.0);
    switch (c.kind) {
    case Gap::SleepThenWake:
        clock.sleep(c.seconds);
        workspace.emitDidWake();
        break;
    case Gap::SleepNoWake:
        clock.sleep(c.seconds);
        break;
    case Gap::LateTimer:
        // The main thread was busy: both clocks moved and the tick comes late.
        clock.advance(c.seconds);
        scheduler.runPending();
        break;
    }
    // After a wake the gap has already been dealt with, so this tick must not subtract it again:
    // ten minutes give 600, not 1200. Without a wake it is this tick that finds the gap.
    runTo(up() + 1.0); // the next tick resynchronises in every case
    EXPECT_NEAR(*session.startedAt() - start, c.subtracted, 1e-6);
}

// GoogleTest builds the test names from these strings and accepts only letters, digits and
// underscores, each name once.
INSTANTIATE_TEST_SUITE_P(Table, FocusSessionGaps,
                         ::testing::Values(GapCase{.name = "TwoSecondsWithWake",
                                                   .kind = Gap::SleepThenWake,
                                                   .seconds = 2.0,
                                                   .subtracted = 0.0},
                                           GapCase{.name = "TwoSecondsNoWake",
                                                   .kind = Gap::SleepNoWake,
                                                   .seconds = 2.0,
                                                   .subtracted = 0.0},
                                           GapCase{.name = "JustOverTwoWithWake",
                                                   .kind = Gap::SleepThenWake,
                                                   .seconds = 2.1,
                                                   .subtracted = 2.1},
                                           GapCase{.name = "JustOverTwoNoWake",
                                                   .kind = Gap::SleepNoWake,
                                                   .seconds = 2.1,
                                                   .subtracted = 2.1},
                                           GapCase{.name = "TenMinutesWithWake",
                                                   .kind = Gap::SleepThenWake,
                                                   .seconds = 600.0,
                                                   .subtracted = 600.0},
                                           GapCase{.name = "TenMinutesNoWake",
                                                   .kind = Gap::SleepNoWake,
                                                   .seconds = 600.0,
                                                   .subtracted = 600.0},
                                           GapCase{.name = "LateTimer",
                                                   .kind = Gap::LateTimer,
                                                   .seconds = 3.0,
                                                   .subtracted = 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// 12 minutes awake, 10 asleep and 13 more awake make 35 on the wall clock but 25 of focus. runTo
// counts uptime, so the session ends at uptime 25 min, well before the last runTo stops.
TEST_F(FocusSessionTest, TenMinuteSleepMakesA25MinuteSessionEnd35MinutesOfWallTimeLater) {
    double endedAtWall = -1;
    session.onFinished = [&] { endedAtWall = wall(); };
    session.start(25);
    runTo(12 * 60.0);
    clock.sleep(10 * 60.0);
    workspace.emitDidWake();
    runTo(30 * 60.0);
    EXPECT_FALSE(session.isActive());
    EXPECT_DOUBLE_EQ(endedAtWall, 35 * 60.0);
    // Sleep is not focus time.
    EXPECT_DOUBLE_EQ(stats.focusSecondsToday(), 25 * 60.0);
}

// Moving only the wall clock looks the same as a sleep when it is compared with the uptime. The
// start follows by 3600 s, so the elapsed time stays at the 61 s really spent; otherwise the 25
// minutes would be over at the next tick.
TEST_F(FocusSessionTest, ClockSetForwardCountsAsSleep) {
    session.start(25);
    const double start = *session.startedAt();
    runTo(60.0);
    clock.setWallTime(clock.wallTime() + 3600.0);
    runTo(61.0);
    EXPECT_DOUBLE_EQ(*session.startedAt(), start + 3600.0);
    EXPECT_DOUBLE_EQ(session.elapsed(), 61.0);
}

// Only a forward gap moves the start. A wall clock that falls behind the uptime is not corrected,
// so the ten minutes are added to the session's real length.
TEST_F(FocusSessionTest, ClockSetBackLeavesTheStartAndLengthensTheSession) {
    session.start(25);
    const double start = *session.startedAt();
    runTo(60.0);
    clock.setWallTime(clock.wallTime() - 600.0);
    runTo(61.0);
    EXPECT_DOUBLE_EQ(*session.startedAt(), start);
    // The change puts the elapsed time at 60 - 600 = -540, and one second later it is -539.
    // elapsed() passes the negative value on, while progress() is cut off at 0.
    EXPECT_DOUBLE_EQ(session.elapsed(), -539.0);
    EXPECT_DOUBLE_EQ(session.progress(), 0.0);
    // The session runs until the wall clock reaches its planned end again.
    runTo(60.0 + 600.0 + 25 * 60.0 - 61.0);
    // Uptime 2099: the wall clock is 600 s behind it and stands at 1499 of the 1500 planned
    // seconds, so one tick is still missing.
    EXPECT_TRUE(session.isActive());
    runTo(60.0 + 600.0 + 25 * 60.0);
    EXPECT_FALSE(session.isActive());
}

// Seconds are gathered and written once a full minute has built up, so 119 s still show the total
// of 60. The stop at 150 s writes what is left, 120 + 30; leaving that out would lose up to a
// minute per session.
TEST_F(FocusSessionTest, StatisticsAreCreditedInMinutesAndTheRestAtStop) {
    session.start(std::nullopt);
    runTo(59.0);
    EXPECT_TRUE(focusWrites().isEmpty());
    runTo(60.0);
    EXPECT_EQ(focusWrites(), QList<double>{60.0});
    runTo(119.0);
    EXPECT_EQ(focusWrites(), QList<double>{60.0});
    runTo(150.0);
    session.stop(false);
    EXPECT_EQ(focusWrites(), (QList<double>{60.0, 120.0, 150.0}));
    EXPECT_DOUBLE_EQ(stats.focusSecondsToday(), 150.0);
}

// The minute tick raises 1000 to 1060 and the stop adds the last 15 s. The session adds to the
// stored total and never replaces it with its own elapsed time.
TEST_F(FocusSessionTest, StatisticsAddToWhatTheDayAlreadyHas) {
    stats.setFocusSecondsToday(1000.0);
    session.start(std::nullopt);
    runTo(75.0);
    session.stop(false);
    EXPECT_DOUBLE_EQ(stats.focusSecondsToday(), 1075.0);
}

TEST_F(FocusSessionTest, StatisticsRollOverToTheNewDay) {
    // Start at 23:59:30 local time: the minute's credit after midnight goes to the new day.
    clock.setLocal(QDateTime(QDate(2025, 3, 7), QTime(23, 59, 30)));
    // Has to come before the 500 s are set, so that they belong to 2025-03-07, the day of the
    // moved clock.
    stats.rolloverIfNeeded();
    stats.setFocusSecondsToday(500.0);
    stats.persist();
    session.start(std::nullopt);
    // The tick at 00:00:30 credits the first full minute. All 60 s go to the new day, although 30
    // of them passed before midnight: a credit is not split.
    runTo(up() + 60.0);
    EXPECT_EQ(stats.day(), "2025-03-08");
    EXPECT_DOUBLE_EQ(stats.focusSecondsToday(), 60.0);
    EXPECT_DOUBLE_EQ(stats.history().value("2025-03-07").focus, 500.0);
}

// When the question about the notification permission is answered. Late answers are held until the
// test calls answerAll().
enum class Answer { AtOnce, Late };

struct ExpiryCase {
    const char* name;
    NotificationAuthorization status;
    Answer answer;
    int posts;
};

class FocusSessionExpiry : public FocusSessionTest,
                           public ::testing::WithParamInterface<ExpiryCase> {};

// The permission is asked for after the plan has run out, and its answer decides only about the
// notification. The end, the usage event and the credited time must be the same for every status
// and for both answer times.
TEST_P(FocusSessionExpiry, EndsOnceAndPostsAtMostOneNotification) {
    const ExpiryCase c = GetParam();
    const CatBreed& cat = CatBreed::all().at(3);
    settings.setBreed(cat.id);
    notifications.setStatus(c.status);
    notifications.holdAnswers(c.answer == Answer::Late);

    session.start(25);
    runTo(25 * 60.0 - 1.0);
    EXPECT_TRUE(session.isActive());
    runTo(25 * 60.0);
    // Already over even if the answer is still held: the end does not wait for the service. A
    // session left running until then would expire again at each following tick.
    EXPECT_FALSE(session.isActive());
    runTo(25 * 60.0 + 30.0); // ticks that would have come before a late answer
    notifications.answerAll();

    EXPECT_EQ(notifications.statusReads(), 1);
    ASSERT_EQ(notifications.posts().size(), c.posts);
    if (c.posts == 1) {
        const auto& post = notifications.posts().first();
        EXPECT_EQ(post.title, "Focus session done: 25 min");
        EXPECT_EQ(post.body, cat.name + " is proud of you. Take a real break.");
        // fromString gives a null id for text that is not a UUID, so this checks the form of the
        // identifier.
        EXPECT_FALSE(QUuid::fromString(post.identifier).isNull());
    }
    // Silent or not, the session ended as completed.
    EXPECT_EQ(log.count("finished"), 1);
    // onFinished comes after the last onChange, so its receiver already sees the session as ended.
    EXPECT_EQ(log.last(), "finished");
    ASSERT_EQ(sink.names().last(), "focus_ended");
    const auto& ended = sink.events().last();
    EXPECT_TRUE(boolProp(ended, "completed"));
    EXPECT_EQ(intProp(ended, "minutes"), 25);
    EXPECT_EQ(intProp(ended, "planned"), 25);
    EXPECT_DOUBLE_EQ(stats.focusSecondsToday(), 25 * 60.0);
}

// Provisional permission is enough for a post. An undecided status is treated like a refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, FocusSessionExpiry,
    ::testing::Values(ExpiryCase{.name = "AuthorisedAtOnce",
                                 .status = NotificationAuthorization::Authorized,
                                 .answer = Answer::AtOnce,
                                 .posts = 1},
                      ExpiryCase{.name = "AuthorisedLate",
                                 .status = NotificationAuthorization::Authorized,
                                 .answer = Answer::Late,
                                 .posts = 1},
                      ExpiryCase{.name = "ProvisionalLate",
                                 .status = NotificationAuthorization::Provisional,
                                 .answer = Answer::Late,
                                 .posts = 1},
                      ExpiryCase{.name = "DeniedAtOnce",
                                 .status = NotificationAuthorization::Denied,
                                 .answer = Answer::AtOnce,
                                 .posts = 0},
                      ExpiryCase{.name = "DeniedLate",
                                 .status = NotificationAuthorization::Denied,
                                 .answer = Answer::Late,
                                 .posts = 0},
                      ExpiryCase{.name = "NotDeterminedLate",
                                 .status = NotificationAuthorization::NotDetermined,
                                 .answer = Answer::Late,
                                 .posts = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The text must be fixed when the session ends, not when the answer arrives: by then the session
// has a 50-minute plan and the settings name another cat, yet the post has to say 1 min and the
// first cat.
TEST_F(FocusSessionTest, LateAnswerUsesTheEndedSessionsValues) {
    settings.setBreed(CatBreed::all().at(0).id);
    notifications.holdAnswers();
    session.start(1);
    runTo(60.0);
    // A new session with another plan and another cat before the service answers.
    settings.setBreed(CatBreed::all().at(5).id);
    session.start(50);
    notifications.answerAll();
    ASSERT_EQ(notifications.posts().size(), 1);
    EXPECT_EQ(notifications.posts()[0].title, "Focus session done: 1 min");
    EXPECT_TRUE(notifications.posts()[0].body.startsWith(CatBreed::all().at(0).name + " "));
}

// At 22 minutes, 25 + 5 planned leave 8. Only the planned end moves; the start stays, and the
// change is reported once.
TEST_F(FocusSessionTest, ExtendAddsToAPlannedSession) {
    session.start(25);
    runTo(22 * 60.0);
    log.clear();
    session.extend(5);
    EXPECT_EQ(session.plannedMinutes(), 30);
    EXPECT_DOUBLE_EQ(*session.remaining(), 8 * 60.0);
    EXPECT_EQ(log.size(), 1);
    runTo(30 * 60.0);
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(intProp(sink.events().last(), "planned"), 30);
}

TEST_F(FocusSessionTest, ExtendLeavesUnlimitedOrNoSessionAlone) {
    session.extend(5);
    EXPECT_TRUE(log.isEmpty());
    session.start(std::nullopt);
    // Drops the entry made by start(), so that anything in the log afterwards comes from extend().
    log.clear();
    QSignalSpy spy(&session, &FocusSession::plannedMinutesChanged);
    session.extend(5);
    EXPECT_FALSE(session.plannedMinutes().has_value());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(spy.count(), 0);
}

// Adding -30 to 25 would give -5, and start() takes such a plan as no limit; extend() must
// therefore not shorten a session.
TEST_F(FocusSessionTest, ExtendByNothingOrLessChangesNothing) {
    session.start(25);
    log.clear();
    session.extend(0);
    session.extend(-30);
    EXPECT_EQ(session.plannedMinutes(), 25);
    EXPECT_TRUE(log.isEmpty());
}

// 30 minutes are one full round of 25 and 5 more, and 5 / 25 = 0.2. With no end to count down to,
// displaySeconds() counts up.
TEST_F(FocusSessionTest, ProgressAndClockOfUnlimitedSessionRunOnA25MinuteCycle) {
    session.start(std::nullopt);
    clock.advance(30 * 60.0); // read before any tick
    EXPECT_NEAR(session.progress(), 0.2, 1e-12);
    EXPECT_FALSE(session.remaining().has_value());
    EXPECT_DOUBLE_EQ(session.displaySeconds(), 30 * 60.0);
}

TEST_F(FocusSessionTest, ProgressOfPlannedSessionStopsAtOne) {
    session.start(25);
    clock.advance(10 * 60.0);
    EXPECT_NEAR(session.progress(), 0.4, 1e-12);
    // With a plan the display counts down: 25 - 10 = 15 minutes.
    EXPECT_DOUBLE_EQ(session.displaySeconds(), 15 * 60.0);
    clock.advance(20 * 60.0); // 30 minutes in, before the tick ends it
    EXPECT_DOUBLE_EQ(session.progress(), 1.0);
    // Cut off at 0; the plain difference would be -300 s.
    EXPECT_DOUBLE_EQ(*session.remaining(), 0.0);
    scheduler.runPending();
    EXPECT_FALSE(session.isActive());
    EXPECT_DOUBLE_EQ(session.progress(), 0.0);
    EXPECT_DOUBLE_EQ(session.displaySeconds(), 0.0);
}

class FocusSessionNoPlan : public FocusSessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusSessionNoPlan, PlanOfNothingOrLessIsASessionWithoutLimit) {
    session.start(GetParam());
    EXPECT_FALSE(session.plannedMinutes().has_value());
    EXPECT_EQ(intProp(sink.events().last(), "minutes"), 0);
    EXPECT_DOUBLE_EQ(session.progress(), 0.0);
    // Three hours are seven rounds of 25 minutes and 5 minutes over, far beyond the end that a
    // plan misread as 0 minutes would have had.
    runTo(3 * 3600.0);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(log.filter("finished").isEmpty());
    EXPECT_TRUE(notifications.posts().isEmpty());
    const double p = session.progress();
    EXPECT_TRUE(std::isfinite(p) && p >= 0.0 && p <= 1.0);
    session.stop(false);
    EXPECT_EQ(intProp(sink.events().last(), "planned"), 0);
}

// The cases are numbered because no name function is given; negative values could not be names, as
// a minus sign is not allowed in them.
INSTANTIATE_TEST_SUITE_P(Table, FocusSessionNoPlan, ::testing::Values(0, -1, -25, INT_MIN));

class FocusSessionAnyPlan : public FocusSessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusSessionAnyPlan, ProgressStaysFiniteWithinZeroAndOne) {
    session.start(GetParam());
    // Advancing by the difference to elapsed() lands on each t without a tick, so a one-minute
    // plan is still open at 3600 s. There 3600 / 60 = 60 has to be cut to 1.
    for (double t : {0.0, 0.5, 59.0, 3600.0, 86400.0}) {
        clock.advance(t - session.elapsed());
        const double p = session.progress();
        EXPECT_TRUE(std::isfinite(p) && p >= 0.0 && p <= 1.0) << "at " << t << ": " << p;
    }
}

// INT_MAX minutes do not fit in an int once turned into seconds, and 0 must not become a divisor.
INSTANTIATE_TEST_SUITE_P(Table, FocusSessionAnyPlan,
                         ::testing::Values(1, 25, 90, INT_MAX, 0, -5, INT_MIN));

// INT_MAX - 2 + 5 is past the range of int, where signed addition is undefined. The plan stops at
// INT_MAX instead, and the positive remaining time shows that the seconds did not wrap either.
TEST_F(FocusSessionTest, ExtendNearTheLargestPlanDoesNotOverflow) {
    session.start(INT_MAX - 2);
    session.extend(5);
    EXPECT_EQ(session.plannedMinutes(), INT_MAX);
    EXPECT_GT(*session.remaining(), 0.0);
}

TEST_F(FocusSessionTest, LetThroughRulesLastForOneSession) {
    QSignalSpy spy(&session, &FocusSession::allowedRulesChanged);
    session.start(25);
    const QUuid rule = QUuid::createUuid();
    session.allowRule(rule);
    EXPECT_TRUE(session.allowedRules().contains(rule));
    session.start(50);
    EXPECT_TRUE(session.allowedRules().isEmpty());
    session.allowRule(rule);
    session.stop(false);
    EXPECT_TRUE(session.allowedRules().isEmpty());
    // Two for the added rules, one for the clearing by start(50) and one for the clearing by stop.
    // The first start finds the set empty and sends none.
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(FocusSessionTest, PublishedFieldsSignalTheirChanges) {
    QSignalSpy started(&session, &FocusSession::startedAtChanged);
    QSignalSpy planned(&session, &FocusSession::plannedMinutesChanged);
    session.start(25);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(planned.count(), 1);
    runTo(10.0);
    clock.sleep(60.0);
    workspace.emitDidWake(); // the start moves
    // The wake itself moves the start by 60 s, without waiting for a tick.
    EXPECT_EQ(started.count(), 2);
    session.stop(false);
    EXPECT_EQ(started.count(), 3);
    // The sleep moved the start but not the plan, so the plan signals only when it is set and when
    // it is cleared.
    EXPECT_EQ(planned.count(), 2);
    EXPECT_FALSE(session.startedAt().has_value());
}

// If the hour slept before the session were still open, the first tick would take it for sleep
// within the session and give 1 - 3600 = -3599 s.
TEST_F(FocusSessionTest, WakeWithoutSessionOnlyResynchronises) {
    clock.sleep(3600.0);
    workspace.emitDidWake();
    session.start(25);
    runTo(1.0);
    EXPECT_DOUBLE_EQ(session.elapsed(), 1.0);
}

// The update wrapper is asked to install at every change, the moment a restart's
// inner stop reports "no session" included: nothing may install before the new session.
struct RestartCase {
    const char* name;
    bool onlyWithoutSession; // the launch wiring's rule
};

class FocusSessionRestart : public FocusSessionTest,
                            public ::testing::WithParamInterface<RestartCase> {};

TEST_P(FocusSessionRestart, HeldUpdateDoesNotInstallBetweenStopAndStart) {
    FakeUpdaterFramework framework;
    FakeAppWindows windows;
    // The predicate reads the session when it is called, so the updater sees the state at the
    // moment of an install and not the one at its creation.
    AppUpdater updater(framework, scheduler, windows, [this] { return session.isActive(); });
    const bool onlyWithoutSession = GetParam().onlyWithoutSession;
    // Refers to locals of this test, so the session must not report a change after the body has
    // returned.
    session.onChange = [&] {
        if (!onlyWithoutSession || !session.isActive())
            updater.tryInstallNow();
    };
    int installs = 0;
    session.start(std::nullopt);
    EXPECT_TRUE(framework.offerInstall([&] { ++installs; }));
    runTo(30.0);
    // The inner stop calls onChange while isActive() is false, so tryInstallNow() runs in both
    // cases. Installing right there would cut off the session about to start; after runPending()
    // the install must still be held.
    session.start(25);
    scheduler.runPending();
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(updater.holdsInstall());

    // Now no new session follows, so the held install goes ahead, and exactly once.
    session.stop(false);
    scheduler.runPending();
    EXPECT_EQ(installs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FocusSessionRestart,
    ::testing::Values(RestartCase{.name = "EveryChange", .onlyWithoutSession = false},
                      RestartCase{.name = "OnlyWithoutSession", .onlyWithoutSession = true}),
    [](const auto& info) { return std::string(info.param.name); });

// A session that runs out by itself must release the install just as stop does. Nothing has to ask
// again: the change reported at 300 s is enough.
TEST_F(FocusSessionTest, CompletedSessionLetsAHeldUpdateInstall) {
    FakeUpdaterFramework framework;
    FakeAppWindows windows;
    AppUpdater updater(framework, scheduler, windows, [this] { return session.isActive(); });
    session.onChange = [&] {
        if (!session.isActive())
            updater.tryInstallNow();
    };
    int installs = 0;
    session.start(5);
    framework.offerInstall([&] { ++installs; });
    runTo(5 * 60.0 - 1.0);
    EXPECT_EQ(installs, 0);
    runTo(5 * 60.0);
    EXPECT_EQ(installs, 1);
}

struct ClockCase {
    double seconds;
    const char* text;
};

class FormatClock : public ::testing::TestWithParam<ClockCase> {};

// Seconds are rounded up before being split: 59.2 becomes 60 and reads 1:00, and 3599.5 becomes
// 3600 and already shows hours. Minutes get a leading zero only behind an hour, so 3725 = 3600 +
// 120 + 5 reads 1:02:05, while 61 reads 1:01. Negative input shows zero.
TEST_P(FormatClock, RoundsUpAndSwitchesToHoursAt3600) {
    EXPECT_EQ(formatClock(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatClock,
                         ::testing::Values(ClockCase{.seconds = 0, .text = "0:00"},
                                           ClockCase{.seconds = 59.2, .text = "1:00"},
                                           ClockCase{.seconds = 61, .text = "1:01"},
                                           ClockCase{.seconds = 3599.5, .text = "1:00:00"},
                                           ClockCase{.seconds = 3725, .text = "1:02:05"},
                                           ClockCase{.seconds = -5, .text = "0:00"},
                                           ClockCase{.seconds = -0.5, .text = "0:00"},
                                           ClockCase{.seconds = 600, .text = "10:00"},
                                           ClockCase{.seconds = 3599, .text = "59:59"},
                                           ClockCase{.seconds = 36000, .text = "10:00:00"}));

// Converting NaN or an infinity to an integer is undefined in C++, so such values have to be
// caught before the split into minutes and seconds.
TEST(FormatClockOutOfRange, NonFiniteShowsZero) {
    EXPECT_EQ(formatClock(std::nan("")), "0:00");
    EXPECT_EQ(formatClock(-INFINITY), "0:00");
}

} // namespace
