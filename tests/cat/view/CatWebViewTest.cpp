/*
 * Checks the bridge between the program and the web page that draws the cat, first over fake ports
 * that record scripts, reloads and releases, then over a live web engine. Calls turn into script
 * strings that run at once on a ready page and otherwise wait in a queue, while JSON messages come
 * back and are told apart by their type. Where a fixture hands the bridge a fake scheduler and
 * clock, restarts, letting go and picture playback move on as the test advances time. Over the
 * real engine, fake time moves the pictures and real waits let the page load, paint or die.
 */
#include "cat/view/CatWebView.h"
#include "cat/CatFixture.h"
#include "cat/view/CatLoop.h"
#include "cat/view/CatPanel.h"
#include "cat/view/CatWebRenderer.h"

#include "FakeCatWebPort.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "LivePage.h"
#include "PicturePort.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>

#include <csignal>
#include <sys/types.h>

namespace {

// ---- the bridge's logic, over a recording page ------------------------------------------

class Bridge : public ::testing::Test {
protected:
    Bridge() {
        auto port = std::make_unique<FakeCatWebPort>();
        // Taken before the move, which leaves `port` empty. The bridge owns the port from then on,
        // so `page` may be used only while `cat` lives.
        page = port.get();
        // No scheduler and no clock are handed over here. The two WithoutAScheduler tests depend
        // on that.
        cat = std::make_unique<CatWebView>(std::move(port));
    }

    // Works on a copy and puts the type in last, so a `type` among the fields would be overwritten
    // and the message is a box in any case.
    QJsonObject box(const QJsonObject& fields) {
        QJsonObject message = fields;
        message.insert(QStringLiteral("type"), QStringLiteral("box"));
        return message;
    }

    FakeCatWebPort* page;
    std::unique_ptr<CatWebView> cat;
};

// Captures the log lines written while it lives.
class LogCapture {
public:
    // The list is shared by all captures, so it is emptied first; otherwise the lines of an
    // earlier test would be counted in this one. For the same reason two captures should not
    // overlap: the inner one would wipe the lines of the outer one.
    LogCapture() {
        s_lines.clear();
        // Qt takes a plain function pointer here, so the lambda may capture nothing and has to
        // write to a static list. It does not pass the text on, so messages stay out of the normal
        // log while the capture lives.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; });
    }
    // Puts back the handler found at construction. Captures have to end in the reverse order of
    // their start, or an outdated handler would stay installed for the whole process.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // Refers to the shared list, so the content goes on changing with each new message. Copy it to
    // compare several lines of one moment.
    const QStringList& lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Cuts the JSON argument out of a script call and parses it. The checks are EXPECTs because ASSERT
// needs a function that returns void; a script of another shape therefore fails the test but still
// returns an object, an empty one if nothing could be parsed.
QJsonObject jsonBetween(const QString& script, const QString& prefix) {
    EXPECT_TRUE(script.startsWith(prefix)) << script.toStdString();
    EXPECT_TRUE(script.endsWith(QLatin1Char(')'))) << script.toStdString();
    // For `Desk.configure({...})` the prefix is 15 characters long, so this takes everything from
    // position 15 up to, but not including, the closing bracket: the size less 16 characters.
    const QString json = script.mid(prefix.size(), script.size() - prefix.size() - 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return doc.object();
}

TEST_F(Bridge, SwatIsOnePlayCallWithTheQuotedNameAndTheFullOptionMap) {
    page->postReady();
    SwatDescription swat;
    swat.dur = 1.0;
    swat.hold = 0.45;
    swat.side = -1;
    swat.target = {-58, -10};
    cat->play(QStringLiteral("swat"), 1, true, swat);

    ASSERT_EQ(page->scripts.size(), 1);
    const QJsonObject options =
        jsonBetween(page->scripts.first(), QStringLiteral("Desk.play(\"swat\", "));
    // QJsonObject hands out its keys sorted, so the expected names stand in alphabetical order.
    // Comparing the whole list also catches an option too many, which looking up single values
    // would not.
    EXPECT_EQ(options.keys(), (QStringList{"facing", "restart", "swat"}));
    EXPECT_EQ(options.value("facing").toInt(), 1);
    EXPECT_EQ(options.value("restart").toBool(), true);
    const QJsonObject s = options.value("swat").toObject();
    EXPECT_EQ(s.keys(), (QStringList{"dur", "hold", "side", "target"}));
    EXPECT_EQ(s.value("dur").toDouble(), 1.0);
    EXPECT_EQ(s.value("hold").toDouble(), 0.45);
    EXPECT_EQ(s.value("side").toInt(), -1);
    // The point crosses over as a two-element array, x before y, not as an object with named
    // fields.
    EXPECT_EQ(s.value("target").toArray(), (QJsonArray{-58, -10}));
}

// Compares the script as text rather than parsed, so it also fixes the order of the keys and the
// compact spacing, and shows that no empty `swat` entry is sent when none was given.
TEST_F(Bridge, PlayWithoutSwatCarriesFacingAndRestartOnly) {
    page->postReady();
    cat->play(QStringLiteral("walk"), -1, true);
    ASSERT_EQ(page->scripts.size(), 1);
    EXPECT_EQ(page->scripts.first(),
              QStringLiteral("Desk.play(\"walk\", {\"facing\":-1,\"restart\":true})"));
}

TEST_F(Bridge, ConfigureSendsTheCatWithHeartsAndLevelAsIntegers) {
    page->postReady();
    cat->configure(QStringLiteral("kazu"), QStringLiteral("sketch"));
    ASSERT_EQ(page->scripts.size(), 1);
    const QString script = page->scripts.first();
    const QJsonObject options = jsonBetween(script, QStringLiteral("Desk.configure("));
    // The caller names only breed and style. Hearts 3 and level 1 are put in by the bridge, so a
    // change of those values there has to be made here too.
    EXPECT_EQ(options,
              (QJsonObject{{"breed", "kazu"}, {"style", "sketch"}, {"hearts", 3}, {"level", 1}}));
    EXPECT_TRUE(script.contains(QLatin1String("\"hearts\":3")));
    EXPECT_TRUE(script.contains(QLatin1String("\"level\":1")));
}

// The two calls cancel out, yet both go to the page, in order: on a ready page the bridge does not
// merge or drop pause changes. The argument is a plain true or false, without an options object
// around it.
TEST_F(Bridge, SetPlayingSendsABareBoolean) {
    page->postReady();
    cat->setPlaying(false);
    cat->setPlaying(true);
    EXPECT_EQ(page->scripts, (QStringList{"Desk.setPlaying(false)", "Desk.setPlaying(true)"}));
}

// One text and the script literal it should become, with the surrounding quotes counted as part of
// the literal. The expected values are escaped twice over, once for C++ and once for the script.
struct LiteralCase {
    const char* scenario;
    QString text;
    QString literal;
};

// GoogleTest finds this by argument lookup, so it has to live in the namespace of the type.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const LiteralCase& c, std::ostream* out) {
    *out << c.scenario;
}

// Has no bridge or page, since `literal` is a static function that depends on its argument alone.
class Literal : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(Literal, StringsBecomeQuotedScriptLiterals) {
    EXPECT_EQ(CatWebView::literal(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, Literal,
    ::testing::Values(LiteralCase{"Plain", "nori", "\"nori\""},
                      LiteralCase{"Quote", "a\"b", "\"a\\\"b\""},
                      LiteralCase{"Backslash", "a\\b", "\"a\\\\b\""},
                      LiteralCase{"EscapedQuoteIsNotDoubledTwice", "a\\\"b", "\"a\\\\\\\"b\""},
                      LiteralCase{"LineBreaksAreEscaped", "a\nb\rc", "\"a\\nb\\rc\""},
                      LiteralCase{"TabsAndControls", QStringLiteral("a\tb") + QChar(0x01),
                                  "\"a\\tb\\u0001\""},
                      LiteralCase{"NonAsciiStaysAsItIs", QStringLiteral("Mirzo \u00B7 peach"),
                                  QStringLiteral("\"Mirzo \u00B7 peach\"")},
                      LiteralCase{"Empty", "", "\"\""}),
    [](const auto& info) { return std::string(info.param.scenario); });

// The breed ends in a backslash on purpose. Left as it is, that backslash would escape the closing
// quote of the JSON string, and the rest of the call would be read as part of the breed.
TEST_F(Bridge, ABreedWithAQuoteIsEscapedInTheConfigureCall) {
    page->postReady();
    cat->configure(QStringLiteral("no\"ri\\"), QStringLiteral("sketch"));
    ASSERT_EQ(page->scripts.size(), 1);
    EXPECT_TRUE(page->scripts.first().contains(QLatin1String("\"breed\":\"no\\\"ri\\\\\"")))
        << page->scripts.first().toStdString();
}

TEST_F(Bridge, CallsBeforeReadyRunInCallOrderWhenReadyArrivesAndLaterOnesAtOnce) {
    cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    cat->play(QStringLiteral("idle"), 1, true);
    cat->setPlaying(false);
    // Nothing may run yet: before the page is ready its `Desk` object need not exist, so a script
    // sent now could be lost.
    EXPECT_TRUE(page->scripts.isEmpty());
    EXPECT_EQ(cat->queue().size(), 3);

    page->postReady();
    ASSERT_EQ(page->scripts.size(), 3);
    EXPECT_TRUE(page->scripts[0].startsWith(QLatin1String("Desk.configure(")));
    EXPECT_TRUE(page->scripts[1].startsWith(QLatin1String("Desk.play(\"idle\"")));
    EXPECT_EQ(page->scripts[2], QStringLiteral("Desk.setPlaying(false)"));
    EXPECT_TRUE(cat->queue().isEmpty());

    // No new ready message is needed. Once the flush is over, a call reaches the page before it
    // returns.
    cat->run(QStringLiteral("1 + 1"));
    EXPECT_EQ(page->scripts.last(), QStringLiteral("1 + 1"));

    page->postReady(); // a second "ready" flushes an empty queue
    // Three flushed calls and `1 + 1`. A bridge that kept its queue after the flush would send the
    // first three again and reach seven.
    EXPECT_EQ(page->scripts.size(), 4);
}

// The fields of one box message and the rectangle the owner should be told. The type is added
// later by `box`.
struct BoxCase {
    const char* scenario;
    QJsonObject fields;
    QRectF expected;
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.scenario;
}

// Bridge already derives from the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class BoxMessage : public Bridge, public ::testing::WithParamInterface<BoxCase> {};

// Gathers all rectangles in a list rather than keeping the last, so being told twice would fail
// too. No ready message is posted first: a box is passed on whether or not the page has said it is
// ready.
TEST_P(BoxMessage, ReportsTheRectangleWithZerosForWhatIsMissing) {
    QList<QRectF> told;
    cat->onBox = [&](const QRectF& r) { told << r; };
    page->post(box(GetParam().fields));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), GetParam().expected);
}

// Values of the wrong type count as 0 and are not converted. In NotNumbers the text "1", the
// boolean and the array all give 0, and only the height of 4.5 survives, with its fraction, so the
// result is (0, 0, 0, 4.5).
INSTANTIATE_TEST_SUITE_P(
    Bridge, BoxMessage,
    ::testing::Values(BoxCase{"PartlyGiven", {{"x", -90}, {"w", 180}}, QRectF(-90, 0, 180, 0)},
                      BoxCase{"Complete",
                              {{"x", -110}, {"y", -250}, {"w", 220}, {"h", 250}},
                              QRectF(-110, -250, 220, 250)},
                      BoxCase{"NotNumbers",
                              {{"x", "1"}, {"y", true}, {"w", QJsonArray{3}}, {"h", 4.5}},
                              QRectF(0, 0, 0, 4.5)}),
    [](const auto& info) { return std::string(info.param.scenario); });

// A box nobody hears is dropped, not kept for an owner who comes later, and the bridge goes
// on as before.
TEST_F(Bridge, BoxWithoutAnOwnerIsIgnored) {
    // `onBox` holds no handler at this point, so the bridge has to notice that before it calls
    // one.
    page->post(box({{"x", 1}}));
    QList<QRectF> told;
    cat->onBox = [&](const QRectF& r) { told << r; };
    // Becoming ready and playing a pose are the moments at which held-back work is let through, so
    // a box kept by mistake would turn up here.
    page->postReady();
    cat->play(QStringLiteral("idle"), 1, true);
    EXPECT_TRUE(told.isEmpty()) << "the box of before";
    EXPECT_EQ(page->scripts.size(), 1);
    page->post(box({{"x", 2}, {"w", 3}}));
    EXPECT_EQ(told, QList<QRectF>{QRectF(2, 0, 3, 0)});
}

TEST_F(Bridge, ErrorsFromThePageAreLoggedWithAQuestionMarkWhenTheyHaveNoText) {
    LogCapture log;
    // The first message has no text at all and the second carries the number 12. Both are logged
    // as a question mark, because a number is not turned into text.
    page->post(QJsonObject{{"type", "error"}});
    page->post(QJsonObject{{"type", "error"}, {"message", 12}});
    page->post(QJsonObject{{"type", "error"}, {"message", "boom: x is undefined"}});
    EXPECT_EQ(log.lines(), (QStringList{"BriskoDesk renderer: ?", "BriskoDesk renderer: ?",
                                        "BriskoDesk renderer: boom: x is undefined"}));
}

TEST_F(Bridge, MalformedMessagesChangeNothing) {
    LogCapture log;
    int boxes = 0;
    cat->onBox = [&](const QRectF&) { ++boxes; };
    // This call waits in the queue as a probe. If one of the bodies below were taken for a ready
    // message, it would run and leave the queue empty.
    cat->setPlaying(true);
    // In turn: bare text, a type that is a number, the word under another key, an array, a type
    // nobody knows, and null. A message counts only if it is an object whose `type` is a known
    // string.
    for (const QJsonValue& body :
         {QJsonValue(QStringLiteral("ready")), QJsonValue(QJsonObject{{"type", 3}}),
          QJsonValue(QJsonObject{{"kind", "ready"}}), QJsonValue(QJsonArray{"ready"}),
          QJsonValue(QJsonObject{{"type", "wave"}}), QJsonValue()})
        page->post(body);
    EXPECT_FALSE(cat->isReady());
    EXPECT_TRUE(page->scripts.isEmpty());
    EXPECT_EQ(cat->queue().size(), 1);
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(Bridge, AfterTheProcessEndsCallsWaitForTheReloadedPage) {
    page->postReady();
    // Without a scheduler the reload happens inside this call, so the count can be read straight
    // away.
    page->endProcess();
    EXPECT_FALSE(cat->isReady());
    EXPECT_EQ(page->reloads, 1);

    cat->setPlaying(false);
    // Nothing had been sent before the process ended, so there is no state to restore, and the
    // call made now is the only one the new page gets. It must arrive once, not both as a queued
    // call and as restored state.
    EXPECT_TRUE(page->scripts.isEmpty()) << "queued, not run";
    page->postReady();
    EXPECT_EQ(page->scripts, (QStringList{"Desk.setPlaying(false)"}));
}

TEST_F(Bridge, AReloadedPageGetsTheLastCatPoseAndPauseBack) {
    page->postReady();
    cat->configure(QStringLiteral("mochi"), QStringLiteral("sketch"));
    cat->configure(QStringLiteral("pip"), QStringLiteral("sketch"));
    cat->play(QStringLiteral("walk"), -1, true);
    cat->play(QStringLiteral("sleep"), 1, true);
    cat->setPlaying(false);
    cat->run(QStringLiteral("someOtherScript()"));
    // Positions here: 0 and 1 are the two configure calls, 2 and 3 the two poses, 4 the pause, 5
    // the free script. Only the last of each kind, so 1, 3 and 4, is restored. A script given to
    // `run` is not part of the cat's state and is not repeated.
    const QStringList before = page->scripts;
    page->scripts.clear();

    page->endProcess();
    // Called while no page is there, so it queues behind the restored state. The new page is told
    // to sleep first and to stretch after it, which leaves it in the newest pose.
    cat->play(QStringLiteral("stretch"), 1, true);
    page->endProcess(); // a second crash before the page came back restores the same state
    EXPECT_EQ(page->reloads, 2);
    page->postReady();

    EXPECT_EQ(page->scripts,
              (QStringList{before[1], before[3], before[4],
                           "Desk.play(\"stretch\", {\"facing\":1,\"restart\":true})"}));
}

// The configure call was never sent, so it is still in the queue when the process ends. It has to
// survive that, and the count of one shows that it is not also restored as remembered state.
TEST_F(Bridge, AProcessThatEndsBeforeAnythingWasSentRestoresNothing) {
    cat->configure(QStringLiteral("tux"), QStringLiteral("sketch"));
    page->endProcess();
    page->postReady();
    ASSERT_EQ(page->scripts.size(), 1);
    EXPECT_TRUE(page->scripts.first().contains(QLatin1String("\"tux\"")));
}

// ---- bringing the page back after its process ended ---------------------------------------

// The bridge with the program's scheduler and clock, both fake.
class Restarts : public ::testing::Test {
protected:
    Restarts() {
        auto port = std::make_unique<FakeCatWebPort>();
        page = port.get();
        cat = std::make_unique<CatWebView>(std::move(port), &scheduler, &clock);
    }

    // Ends the page's process and lets the clock run until the page is loaded again: the
    // seconds that took, or none within `limit`.
    std::optional<double> endAndTimeTheRestart(double limit = 100.0) {
        // Read before the process ends, because the first restart may come inside that very call.
        const int before = page->reloads;
        page->endProcess();
        // Time moves in steps of this size, so a wait is seen up to one step late. That is why the
        // tests compare with a tolerance of 0.06.
        constexpr double step = 0.05;
        for (double waited = 0; waited <= limit; waited += step) {
            scheduler.runPending();
            // Checked before the clock moves, so a restart that comes at once is timed as 0.
            if (page->reloads > before)
                return waited;
            scheduler.advance(step);
        }
        // No reload came within the limit. Tests of restarts that must not happen wait for this
        // result.
        return std::nullopt;
    }

    // Counts lines, not occurrences: a line that has the text twice still adds one.
    static int linesWith(const LogCapture& log, const char* text) {
        int n = 0;
        for (const QString& line : log.lines())
            n += line.contains(QLatin1String(text)) ? 1 : 0;
        return n;
    }

    // The order of these members matters. They are destroyed from the last to the first, so `cat`
    // goes while the scheduler and clock it points to still exist, and the scheduler goes before
    // its clock.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeCatWebPort* page;
    std::unique_ptr<CatWebView> cat;
};

// A page that cannot live is never given up while the program runs: the waits double up to
// a minute, and the log says so while they grow (and that the page came back).
TEST_F(Restarts, APageThatKeepsDyingIsTriedAgainLaterAndLaterUpToOnceAMinute) {
    LogCapture log;
    page->postReady();
    // The first restart is immediate, then the wait doubles from 1 to 32 seconds. The next
    // doubling would give 64 and is cut to 60, where it stays.
    const double waits[] = {0, 1, 2, 4, 8, 16, 32, 60, 60, 60, 60};
    for (int i = 0; i < int(std::size(waits)); ++i) {
        SCOPED_TRACE(i + 1);
        const auto took = endAndTimeTheRestart(100.0);
        ASSERT_TRUE(took) << "not tried again";
        EXPECT_NEAR(*took, waits[i], 0.06);
        // Ready again, but not for long.
        page->postReady();
        // One second of being ready is too short to count as recovery, so the row of failures goes
        // on growing through the loop.
        clock.advance(1.0);
        if (i + 1 == 5) {
            EXPECT_EQ(linesWith(log, "renderer"), 0) << "the first few are not worth a line";
        }
    }
    EXPECT_EQ(page->reloads, int(std::size(waits)));
    const QStringList lines = log.lines();
    // The sixth, seventh and eighth ends bring waits of 16, 32 and 60 seconds, and each gives one
    // line when the page stops and one when it is back: six in all. From the ninth end on the wait
    // no longer grows and nothing more is logged.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0],
              "BriskoDesk: the renderer page stopped 6 times in a row; trying again in 16 s");
    EXPECT_EQ(lines[1], "BriskoDesk: the renderer page is back after 6 restarts");
    EXPECT_EQ(lines[4],
              "BriskoDesk: the renderer page stopped 8 times in a row; trying again in 60 s");

    // Quitting still ends it.
    cat->stopRestarting();
    // Ten times the longest wait passes without a reload, so this is not merely a restart that is
    // late.
    EXPECT_FALSE(endAndTimeTheRestart(600.0));
}

struct SteadyCase {
    const char* scenario;
    // How long the reloaded page was ready before its process ended; none: never ready.
    std::optional<double> readyFor;
    // Seconds until the fourth restart: 0 if the count was started afresh, 4 if the three earlier
    // ends still count.
    double expectedWait;
};

void PrintTo(const SteadyCase& c, std::ostream* out) {
    *out << c.scenario;
}

class SteadyPage : public Restarts, public ::testing::WithParamInterface<SteadyCase> {};

// Three ends put the page in a state where the next wait would be 4 seconds. What the page does
// after that decides whether the wait falls back to 0.
TEST_P(SteadyPage, OnlyAPageThatStayedUpStartsTheCountAfresh) {
    page->postReady();
    for (int i = 0; i < 3; ++i) // waits of 0, 1 and 2 seconds
        ASSERT_TRUE(endAndTimeTheRestart());
    if (GetParam().readyFor) {
        page->postReady();
        clock.advance(*GetParam().readyFor);
    } else {
        // A long life without a ready message is no sign of health: two minutes pass here, far
        // more than the half minute that would do for a ready page, and the count stands.
        clock.advance(120.0);
    }
    const auto took = endAndTimeTheRestart();
    ASSERT_TRUE(took);
    EXPECT_NEAR(*took, GetParam().expectedWait, 0.06);
}

// The first two cases sit on both sides of the limit: 30 seconds of being ready clears the count,
// 29 does not.
INSTANTIATE_TEST_SUITE_P(Restarts, SteadyPage,
                         ::testing::Values(SteadyCase{"ReadyForHalfAMinute", 30.0, 0.0},
                                           SteadyCase{"ReadyForLessThanHalfAMinute", 29.0, 4.0},
                                           SteadyCase{"NeverReadyHoweverLongItLived", std::nullopt,
                                                      4.0}),
                         [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(Restarts, MoreEndsOfTheSameDeadPageCountOnce) {
    page->postReady();
    ASSERT_TRUE(endAndTimeTheRestart());
    page->endProcess(); // the reloaded page dies: the next restart waits a second
    // No reload came in between, so these two speak of the same dead page. They must neither raise
    // the count nor plan restarts of their own.
    page->endProcess();
    page->endProcess();
    scheduler.advance(1.0);
    EXPECT_EQ(page->reloads, 2);
    // Gives any restart planned by the extra ends time to show itself. The count has to stay at
    // two.
    scheduler.advance(100.0);
    EXPECT_EQ(page->reloads, 2);
    const auto took = endAndTimeTheRestart();
    ASSERT_TRUE(took);
    EXPECT_NEAR(*took, 2.0, 0.06) << "the third restart, not the fifth";
}

TEST_F(Restarts, NothingIsRestartedOnceTheProgramQuits) {
    page->postReady();
    ASSERT_TRUE(endAndTimeTheRestart());
    page->endProcess(); // its restart would come a second later
    // Halfway through the one-second wait, so the restart is planned but not yet due when the
    // program quits.
    scheduler.advance(0.5);
    cat->stopRestarting();
    scheduler.advance(100.0);
    EXPECT_EQ(page->reloads, 1) << "the restart on its way was called off";

    LogCapture log;
    // An end that comes after quitting is a separate case from a restart already planned: it must
    // not plan a new one, nor write a line.
    page->endProcess();
    scheduler.advance(100.0);
    EXPECT_EQ(page->reloads, 1);
    EXPECT_TRUE(log.lines().isEmpty()) << "no complaint about a page that ends with the program";
}

TEST_F(Bridge, WithoutASchedulerAPageIsRestartedAtOnceAndStillGivenUp) {
    LogCapture log;
    // None of these pages ever becomes ready. Five ends are answered with a reload and the other
    // three with none, and the whole run writes a single line. With no timer to space the tries
    // out, the limit is what keeps a page that dies on loading from being loaded without end.
    for (int i = 0; i < 8; ++i)
        page->endProcess();
    EXPECT_EQ(page->reloads, 5);
    EXPECT_EQ(log.lines().size(), 1);
}

// ---- letting a paused page go ------------------------------------------------------------

class PausedPage : public ::testing::Test {
protected:
    PausedPage() {
        auto port = std::make_unique<ReleasingPort>();
        page = port.get();
        cat = std::make_unique<CatWebView>(std::move(port), &scheduler, &clock);
        // Every test here starts from a ready page that has been given a cat and a pose, so the
        // bridge has something to bring back after letting the page go.
        page->postReady();
        cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
        cat->play(QStringLiteral("idle"), 1, true);
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    ReleasingPort* page;
    std::unique_ptr<CatWebView> cat;
};

TEST_F(PausedPage, IsLetGoAfterAWhileAndComesBackAsTheLatestCallsLeftIt) {
    cat->setPlaying(false);
    // Stops a tenth of a second short of the limit, and the next step goes a tenth past it, so the
    // release is pinned to the constant and not just to some later moment.
    scheduler.advance(CatWebView::kReleaseAfter - 0.1);
    EXPECT_EQ(page->releases, 0) << "not at once";
    scheduler.advance(0.2);
    EXPECT_EQ(page->releases, 1);
    EXPECT_TRUE(cat->isReleased());

    // While it is gone the engine goes on choosing poses; nothing runs, nothing loads.
    page->scripts.clear();
    // With the page gone these calls only update what is remembered. The sleep pose is replaced by
    // idle2 two lines on and never reaches a page.
    cat->play(QStringLiteral("sleep"), -1, true);
    cat->configure(QStringLiteral("yuki"), QStringLiteral("sketch"));
    cat->play(QStringLiteral("idle2"), 1, true);
    scheduler.advance(600);
    EXPECT_TRUE(page->scripts.isEmpty());
    EXPECT_EQ(page->reloads, 0);
    EXPECT_EQ(page->releases, 1);

    cat->setPlaying(true);
    EXPECT_EQ(page->reloads, 1) << "drawing resumed: a new page";
    EXPECT_FALSE(cat->isReleased());
    EXPECT_TRUE(page->scripts.isEmpty()) << "which is not ready yet";
    page->postReady();
    // Four calls were made since the page went, but three scripts come out: the breed, the newest
    // pose, then the drawing switched on. The order matters, since the cat has to be chosen before
    // it is posed, and it is ready before drawing resumes.
    ASSERT_EQ(page->scripts.size(), 3) << page->scripts.join('\n').toStdString();
    EXPECT_TRUE(page->scripts[0].contains(QLatin1String("\"breed\":\"yuki\"")));
    EXPECT_TRUE(page->scripts[1].startsWith(QLatin1String("Desk.play(\"idle2\"")));
    EXPECT_EQ(page->scripts[2], QStringLiteral("Desk.setPlaying(true)"));
}

// One length of pause, with the number of releases and reloads it should lead to.
struct PauseCase {
    const char* scenario;
    // Seconds paused before drawing resumes.
    double pausedFor;
    int releases;
    int reloads;
};

void PrintTo(const PauseCase& c, std::ostream* out) {
    *out << c.scenario;
}

class ShortPause : public PausedPage, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ShortPause, OnlyAPageStillPausedIsLetGo) {
    const PauseCase& c = GetParam();
    // An earlier pause, soon over, plans nothing for the later one.
    cat->setPlaying(false);
    scheduler.advance(1.0);
    cat->setPlaying(true);
    cat->setPlaying(false);
    // A release still planned from the first pause would come due a second too early for this one.
    // It has to be called off when drawing resumes.
    scheduler.advance(c.pausedFor);
    cat->setPlaying(true);
    // Long after resuming, no release may arrive late and take away a page that is drawing again.
    scheduler.advance(600);
    EXPECT_EQ(page->releases, c.releases);
    EXPECT_EQ(page->reloads, c.reloads);
}

// The two lengths lie on either side of `kReleaseAfter`. If that constant is changed, these
// numbers have to move with it.
INSTANTIATE_TEST_SUITE_P(
    PausedPage, ShortPause,
    ::testing::Values(
        PauseCase{.scenario = "ResumedSoon", .pausedFor = 4.0, .releases = 0, .reloads = 0},
        PauseCase{.scenario = "ResumedLate", .pausedFor = 5.5, .releases = 1, .reloads = 1}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(PausedPage, APageLetGoIsNotRestartedAsIfItHadDied) {
    cat->setPlaying(false);
    scheduler.advance(CatWebView::kReleaseAfter + 1);
    ASSERT_TRUE(cat->isReleased());
    // The engine may still report the end of a process whose page was let go. Here that end is
    // expected, so it must not start the restart logic.
    page->endProcess();
    scheduler.advance(100);
    EXPECT_EQ(page->reloads, 0);
    // Resuming would normally load a page again, as the tests above show. Once the program quits,
    // this second way to a reload has to be closed too.
    cat->stopRestarting();
    cat->setPlaying(true);
    EXPECT_EQ(page->reloads, 0) << "quitting: no new page";
}

// With no scheduler there is nothing to time the pause by, so the page stays loaded and resuming
// needs no reload.
TEST_F(Bridge, WithoutASchedulerAPausedPageStays) {
    page->postReady();
    cat->setPlaying(false);
    EXPECT_FALSE(cat->isReleased());
    cat->setPlaying(true);
    EXPECT_EQ(page->reloads, 0);
}

// ---- resting loops played from pictures -------------------------------------------------

class RestingLoop : public ::testing::Test {
protected:
    RestingLoop() {
        auto port = std::make_unique<PicturePort>();
        page = port.get();
        cat = std::make_unique<CatWebView>(std::move(port), &scheduler, &clock);
        // The page is ready and has its cat, but no pose yet: each test plays its own, so the
        // first question in `questions` belongs to that pose.
        page->postReady();
        cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    // `questions` records what the bridge asks the page, `shown` the number of each picture put
    // up, with -1 for the page showing itself again, and `shownKeys` a key that tells pictures
    // apart.
    PicturePort* page;
    std::unique_ptr<CatWebView> cat;
};

TEST_F(RestingLoop, PlaysFromPicturesInTimeWhileThePageSleepsAndHandsBackOnTheNextPose) {
    cat->play(QStringLiteral("idle"), 1, true);
    ASSERT_EQ(page->questions, QStringList{"DeskStills.loop()"});
    // The answer comes late, as it would from a real page. The pictures have to join the pose
    // where it is by then, not start from the moment they arrive.
    clock.advance(0.05);
    page->scripts.clear();
    // Ten pictures a second, three in all: each stays for 0.1 seconds and a round takes 0.3. With
    // the late start, pictures are chosen at 0.05, 0.15, 0.25, 0.35, 0.45 and 0.55 seconds, which
    // gives 0, 1, 2 and then 0, 1, 2 again.
    page->answerLoop(10, 3);
    EXPECT_TRUE(cat->isPlayingPictures());
    EXPECT_EQ(page->scripts, QStringList{"Desk.setPlaying(false)"}) << "the page sleeps";
    for (int i = 0; i < 5; ++i)
        scheduler.advance(0.1);
    // From the pose's start, 10 a second, round and round.
    EXPECT_EQ(page->shown, (QList<int>{0, 1, 2, 0, 1, 2}));

    page->scripts.clear();
    page->shown.clear();
    cat->play(QStringLiteral("walk"), -1, true);
    EXPECT_FALSE(cat->isPlayingPictures());
    // Exactly two scripts, and in this order: a page still asleep would take the new pose without
    // drawing it.
    ASSERT_EQ(page->scripts.size(), 2);
    EXPECT_EQ(page->scripts[0], QStringLiteral("Desk.setPlaying(true)")) << "the page wakes";
    EXPECT_TRUE(page->scripts[1].startsWith(QLatin1String("Desk.play(\"walk\"")));
    EXPECT_TRUE(page->shown.isEmpty()) << "the last picture stays until the page has drawn";
    page->caughtUp();
    // Being caught up is not enough in itself: the last picture covers the page for
    // `kHandBackSeconds` more. The wait is checked a hundredth of a second before its end and
    // again just after it.
    scheduler.advance(CatWebView::kHandBackSeconds - 0.01);
    EXPECT_TRUE(page->shown.isEmpty());
    scheduler.advance(0.02);
    EXPECT_EQ(page->shown, QList<int>{-1}) << "and shows itself again";
    // The hand-over happens once, and no timer of the old loop goes on putting pictures over the
    // page.
    scheduler.advance(5);
    EXPECT_EQ(page->shown, QList<int>{-1});
}

TEST_F(RestingLoop, APoseSeenBeforeIsPlayedWithoutAskingAgain) {
    cat->play(QStringLiteral("idle"), 1, true);
    page->answerLoop(10, 3);
    cat->play(QStringLiteral("walk"), -1, true);
    page->answers.clear(); // the walk's question goes unanswered
    page->questions.clear();
    // The pictures of idle were kept when walk took over, so the bridge can start them inside this
    // call and has nothing to ask.
    cat->play(QStringLiteral("idle"), 1, true);
    EXPECT_TRUE(page->questions.isEmpty());
    EXPECT_TRUE(cat->isPlayingPictures());
}

// A pose whose pictures are at hand plays from them while the page, asleep, only hears of it:
// the page is not woken to draw it live, nor shown again over the pictures. The home pose,
// back after each other one, plays its pictures as they were, not unpacked again.
TEST_F(RestingLoop, APoseAtHandLeavesThePageAsleep) {
    cat->play(QStringLiteral("idle"), 1, true);
    page->answerLoop(10, 3);
    // Half a second covers more than one round of 0.3 seconds, so all three pictures of idle have
    // been up and their keys are known. The set drops the repeats.
    scheduler.advance(0.5);
    const QSet<qint64> first(page->shownKeys.cbegin(), page->shownKeys.cend());
    cat->play(QStringLiteral("idle2"), 1, true);
    page->answerLoop(12, 4);
    page->scripts.clear();
    page->questions.clear();
    page->shown.clear();
    // The records were emptied just before, so what the checks below find was caused by this
    // return to idle alone.
    cat->play(QStringLiteral("idle"), 1, true);
    EXPECT_TRUE(cat->isPlayingPictures());
    EXPECT_TRUE(page->questions.isEmpty());
    EXPECT_FALSE(page->scripts.contains(QStringLiteral("Desk.setPlaying(true)")))
        << page->scripts.join(' ').toStdString();
    ASSERT_FALSE(page->scripts.isEmpty());
    // The page may be told of the pose, but the last word it hears has to be the one that keeps it
    // asleep.
    EXPECT_EQ(page->scripts.last(), QStringLiteral("Desk.setPlaying(false)"));
    // Even a page that reports it has drawn must not be brought forward while pictures are
    // playing, since no hand-over was asked for.
    page->caughtUp();
    scheduler.advance(1);
    EXPECT_FALSE(page->shown.contains(-1)) << "the page was shown over the pictures";
    EXPECT_EQ(page->shown.first(), 0) << "the pose starts again from its first picture";
    ASSERT_EQ(first.size(), 3);
    // A key from the first round means that the same picture was used again, not a new one made
    // from the same data.
    EXPECT_TRUE(first.contains(page->shownKeys.last())) << "the home pose was unpacked again";
}

// A pose that ends plays its pictures once and keeps the last one, with nothing more to time.
TEST_F(RestingLoop, APoseThatEndsHoldsItsLastPicture) {
    cat->play(QStringLiteral("stretch"), 1, true);
    ASSERT_EQ(page->questions.size(), 1);
    // The final argument marks a pose that ends. Four pictures at ten a second last 0.4 seconds,
    // so the full second below would show a repeat if the pose were treated as a loop.
    page->answer(PicturePort::loop(10, 4, {4, 4}, {}, true));
    ASSERT_TRUE(cat->isPlayingPictures());
    scheduler.advance(1);
    EXPECT_EQ(page->shown, (QList<int>{0, 1, 2, 3}));
    // Looks at the timers themselves, because one that fires and changes nothing would not show in
    // `shown` but would go on waking the program.
    const auto timers = scheduler.timers();
    EXPECT_TRUE(std::none_of(timers.cbegin(), timers.cend(), [](const auto& timer) {
        return timer.active;
    })) << "a timer runs for a picture that stays";
}

// With no page about, the pictures of a pose tell the cat's box the page would have told.
TEST_F(RestingLoop, LetGoThePageThePicturesTellTheCatsBox) {
    std::optional<QRectF> box;
    cat->onBox = [&box](const QRectF& rect) { box = rect; };
    cat->play(QStringLiteral("idle"), 1, true);
    page->answerLoop(10, 3);
    cat->play(QStringLiteral("sleep"), 1, true);
    QJsonObject sleep = PicturePort::loop(6, 3);
    // The box travels in the same answer as the pictures, so the bridge can keep the two together
    // and tell the box later with no page to ask.
    sleep.insert(QStringLiteral("box"),
                 QJsonObject{{"x", -120}, {"y", -90}, {"w", 240}, {"h", 90}});
    page->answer(sleep);
    // Going back to idle makes the later sleep a real change of pose, one whose pictures and box
    // are both kept by then.
    cat->play(QStringLiteral("idle"), 1, true);
    cat->setPlaying(false);
    scheduler.advance(CatWebView::kReleaseAfter + 0.1);
    ASSERT_TRUE(cat->isReleased());
    cat->setPlaying(true);
    // Forgets what was told so far, so the last check can be met only by a box told for the sleep
    // pose after the page went.
    box.reset();
    cat->play(QStringLiteral("sleep"), 1, true);
    EXPECT_EQ(page->reloads, 0);
    EXPECT_TRUE(cat->isPlayingPictures());
    EXPECT_EQ(box, QRectF(-120, -90, 240, 90));
}

TEST_F(RestingLoop, AnAnswerAboutAnOlderPoseIsNotUsed) {
    cat->play(QStringLiteral("idle"), 1, true);
    cat->play(QStringLiteral("idle2"), 1, true);
    // Both questions are still open, and the first answer belongs to the pose asked about first.
    // Used here, it would show the idle pictures while the cat is in idle2, so it has to be
    // dropped and the second one waited for.
    page->answerLoop(10, 3); // the loop of idle
    EXPECT_FALSE(cat->isPlayingPictures());
    page->answerLoop(12, 4);
    EXPECT_TRUE(cat->isPlayingPictures());
}

TEST_F(RestingLoop, PausedThePictureOnShowStaysAndResumedThePicturesPlayOnWithoutThePage) {
    cat->play(QStringLiteral("sleep"), 1, true);
    page->answerLoop(6, 3);
    page->scripts.clear();
    page->shown.clear();
    cat->setPlaying(false);
    // Paused counts as not playing, although a picture is still up. The page was asleep already,
    // and waking it just to pause it again could let it draw a frame over that picture.
    EXPECT_FALSE(cat->isPlayingPictures());
    EXPECT_EQ(page->scripts, QStringList{"Desk.setPlaying(false)"}) << "no wake in between";
    scheduler.advance(1);
    EXPECT_TRUE(page->shown.isEmpty()) << "the last picture stays";

    page->scripts.clear();
    page->questions.clear();
    // Resuming has two possible ways, the page or the pictures. With the pictures kept, the page
    // is neither woken nor asked.
    cat->setPlaying(true);
    EXPECT_TRUE(cat->isPlayingPictures());
    EXPECT_FALSE(page->scripts.contains("Desk.setPlaying(true)")) << "the page sleeps on";
    EXPECT_TRUE(page->questions.isEmpty()) << "the pictures are at hand";
    scheduler.advance(1);
    EXPECT_FALSE(page->shown.isEmpty());
    EXPECT_FALSE(page->shown.contains(-1));

    // A pose that ends is the page's to draw again.
    page->shown.clear();
    cat->play(QStringLiteral("stretch"), 1, true);
    page->caughtUp();
    scheduler.advance(1);
    EXPECT_EQ(page->shown, QList<int>{-1});
}

// A pose taken during the absence, or a null pointer for none, and whether its pictures were drawn
// before the page was let go.
struct AwayCase {
    const char* scenario;
    // The pose the cat took while the user was away, if it took one.
    const char* poseWhileAway;
    // Its pictures were drawn before: no page has to come back for it.
    bool atHand;
};

void PrintTo(const AwayCase& c, std::ostream* out) {
    *out << c.scenario;
}

class BackFromAway : public RestingLoop, public ::testing::WithParamInterface<AwayCase> {};

// The user goes away, the page is let go; the user comes back: a pose whose pictures are at
// hand plays from them at once, and no page comes back for it (a page starting costs more than
// the cat at rest for seconds). The pose left on show plays its pictures as they were, not
// unpacked again. A pose drawn nowhere yet brings a page back, which is given the cat, its
// pose and its drawing, and its pictures then play at once, the page asleep.
TEST_P(BackFromAway, TheRestingPosePlaysFromPicturesAgainAtOnce) {
    cat->play(QStringLiteral("idle"), 1, true);
    page->answerLoop(10, 3);
    cat->play(QStringLiteral("idle2"), 1, true);
    page->answerLoop(12, 4);
    // Both idle and idle2 now have kept pictures, and idle is the one on show when the user
    // leaves. The cases differ only in what follows.
    cat->play(QStringLiteral("idle"), 1, true);
    ASSERT_TRUE(cat->isPlayingPictures());
    // Gathers the keys afresh, so `beforeAway` holds the pictures as they were just before the
    // pause. Half a second is enough for all three.
    page->shownKeys.clear();
    scheduler.advance(0.5);
    const QSet<qint64> beforeAway(page->shownKeys.cbegin(), page->shownKeys.cend());
    cat->setPlaying(false);
    scheduler.advance(CatWebView::kReleaseAfter + 0.1);
    ASSERT_TRUE(cat->isReleased());
    if (GetParam().poseWhileAway)
        cat->play(QLatin1String(GetParam().poseWhileAway), 1, true);

    page->scripts.clear();
    page->questions.clear();
    page->shown.clear();
    cat->setPlaying(true);
    if (GetParam().atHand) {
        EXPECT_EQ(page->reloads, 0) << "a page came back for pictures at hand";
        if (GetParam().poseWhileAway) {
            EXPECT_EQ(page->shown.value(0), 0) << "the pose chosen meanwhile starts at its start";
        }
        // The bridge is playing and released at the same time. Playing says that the cat moves,
        // released says that no page is loaded, and neither follows from the other.
        EXPECT_TRUE(cat->isReleased());
        EXPECT_TRUE(page->scripts.isEmpty() ||
                    page->scripts == QStringList{"Desk.setPlaying(false)"})
            << page->scripts.join(' ').toStdString();
    } else {
        // Sleep was never drawn, so this is the case that needs a page. Once ready, the new page
        // is asked for the pictures without a further call from the program.
        ASSERT_EQ(page->reloads, 1);
        page->postReady();
        ASSERT_EQ(page->questions, QStringList{"DeskStills.loop()"});
        // Lets the pose run for a while before the answer, since a page just loaded takes time to
        // draw its pictures.
        clock.advance(0.3);
        page->answerLoop(6, 4);
        ASSERT_FALSE(page->scripts.isEmpty());
        EXPECT_EQ(page->scripts.last(), QStringLiteral("Desk.setPlaying(false)"))
            << "the page sleeps";
        page->shown.clear();
    }
    EXPECT_TRUE(cat->isPlayingPictures());
    page->shownKeys.clear();
    scheduler.advance(1);
    // Six is what the slowest loop here, at 6 pictures a second, shows in one second. The others
    // run at 10 and 12 and pass easily.
    EXPECT_GE(page->shown.size(), 6);
    EXPECT_FALSE(page->shown.contains(-1));
    if (!GetParam().poseWhileAway) {
        ASSERT_EQ(beforeAway.size(), 3) << "each of the pictures shown";
        for (qint64 key : page->shownKeys)
            EXPECT_TRUE(beforeAway.contains(key)) << "the pose on show was unpacked again";
    }
}

// idle2 was drawn before the pause and needs no page. Sleep was not, so it is the only case that
// expects a reload.
INSTANTIATE_TEST_SUITE_P(RestingLoop, BackFromAway,
                         ::testing::Values(AwayCase{"SamePose", nullptr, true},
                                           AwayCase{"AnotherPoseDrawnBefore", "idle2", true},
                                           AwayCase{"NappedMeanwhile", "sleep", false}),
                         [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(RestingLoop, APoseChosenWhilePausedDoesNotWakeThePage) {
    cat->play(QStringLiteral("sleep"), 1, true);
    page->answerLoop(6, 3);
    cat->setPlaying(false);
    page->scripts.clear();
    page->questions.clear();
    // The page is told of the pose so that it knows where to go on, but gets no wake-up with it:
    // one script, not two.
    cat->play(QStringLiteral("idle"), 1, true);
    ASSERT_EQ(page->scripts.size(), 1);
    EXPECT_TRUE(page->scripts[0].startsWith(QLatin1String("Desk.play(\"idle\"")));
    EXPECT_TRUE(page->questions.isEmpty()) << "no pictures of a pose nobody sees";
    EXPECT_FALSE(cat->isPlayingPictures());
}

// The other order of the same rule: paused before the first pose, when there are no pictures at
// all. The question has to wait until the cat is seen again.
TEST_F(RestingLoop, WithThePagePausedNoLoopIsAskedFor) {
    cat->setPlaying(false);
    cat->play(QStringLiteral("idle"), 1, true);
    EXPECT_TRUE(page->questions.isEmpty());
}

// ---- drawing for the program's other views ------------------------------------------------

// The desk cat's page, asked for the pictures of another cat in another pose.
class DrawingForOthers : public ::testing::Test {
protected:
    DrawingForOthers() {
        auto port = std::make_unique<PicturePort>();
        page = port.get();
        cat = std::make_unique<CatWebView>(std::move(port), &scheduler, &clock);
        page->postReady();
        cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
        cat->play(QStringLiteral("idle"), 1, true);
        // Leaves the desk cat playing idle from pictures and the page asleep. The records are
        // emptied after that, so the tests see only what a drawing request adds.
        page->answerLoop(10, 3);
        page->questions.clear();
        page->scripts.clear();
    }
    // Asks for yuki's cheer at 150 by 112 pixels; what comes back goes to `got`.
    void ask(QObject* receiver) {
        // The receiver stands for whoever wants the drawing: the answer is handed over only while
        // that object lives.
        cat->drawLoop(QStringLiteral("yuki"), QStringLiteral("cheer"), {150, 112}, 30, receiver,
                      [this](std::optional<CatLoop> loop) {
                          // Counted apart from `got`, because a failed drawing is also handed
                          // over, as an empty result. Without the count it would look the same as
                          // no answer at all.
                          ++answers;
                          got = std::move(loop);
                      });
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    PicturePort* page;
    std::unique_ptr<CatWebView> cat;
    QObject receiver;
    int answers = 0;
    std::optional<CatLoop> got;
};

TEST_F(DrawingForOthers, DrawsAnyCatAtTheSizeAskedLeavingTheCatOnShowAlone) {
    ask(&receiver);
    // One question carries the whole request: cat, pose, facing, size in pixels and pictures per
    // second. The cat on show is not configured anew for it.
    ASSERT_EQ(page->questions,
              QStringList{R"(DeskStills.loopOf("yuki", "cheer", {"facing":1}, 150, 112, 30))"});
    page->answer(PicturePort::loop(30, 3, {150, 112}, QRect(20, 10, 60, 80)));
    ASSERT_EQ(answers, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->fps, 30);
    EXPECT_FALSE(got->holds);
    EXPECT_EQ(got->size, QSize(150, 112));
    // The rectangle stays in the coordinates of the full 150 by 112 picture, while the kept
    // picture starts at the rectangle's corner. Its pixel (5, 5) is therefore pixel (25, 15) of
    // the full one.
    ASSERT_EQ(got->frames.size(), 3);
    // Only the cat's part of each picture is kept, with where it goes.
    EXPECT_EQ(got->frames[2].rect(), QRect(20, 10, 60, 80));
    EXPECT_EQ(got->frames[2].picture.pixelColor(5, 5), QColor(2, 0, 0));
    // At 30 pictures a second, 0.07 seconds is 2.1 pictures in, so picture 2. At 0.1 seconds three
    // have passed, which is a full round and leads back to 0.
    EXPECT_EQ(got->frameAt(0.07), 2);
    EXPECT_EQ(got->frameAt(0.1), 0) << "round again";
    EXPECT_TRUE(page->scripts.isEmpty()) << "the cat on show is not touched";
    EXPECT_TRUE(cat->isPlayingPictures());
    EXPECT_EQ(cat->drawingsPending(), 0);

    // A page that cannot draw it hands back nothing.
    ask(&receiver);
    // A null answer still completes the request. The callback runs with nothing in it, so the one
    // who asked does not wait for ever.
    page->answer(QJsonValue());
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(got);
}

TEST_F(DrawingForOthers, APageLetGoComesBackToDrawAndGoesAgainOnceItHas) {
    cat->setPlaying(false);
    scheduler.advance(CatWebView::kReleaseAfter + 0.1);
    ASSERT_TRUE(cat->isReleased());
    ask(&receiver);
    EXPECT_EQ(page->reloads, 1) << "a page to draw with";
    page->postReady();
    ASSERT_EQ(page->questions.size(), 1);
    // The page was brought back for a drawing, not to show the cat, so the pause from before has
    // to be restored on it.
    EXPECT_TRUE(page->scripts.contains("Desk.setPlaying(false)")) << "paused as it was";
    // Three times the usual limit passes with the request open. Letting the page go now would lose
    // the drawing.
    scheduler.advance(CatWebView::kReleaseAfter * 3);
    EXPECT_EQ(page->releases, 1) << "not let go while it draws";
    page->answer(PicturePort::loop(30, 2));
    EXPECT_EQ(answers, 1);
    // With the request answered nothing holds the page any more, and the normal limit for a paused
    // page applies again.
    scheduler.advance(CatWebView::kReleaseAfter + 0.1);
    EXPECT_EQ(page->releases, 2) << "let go again once it has drawn";
}

TEST_F(DrawingForOthers, APageThatEndsWhileDrawingIsAskedAgainOnceBack) {
    ask(&receiver);
    page->endProcess();
    // The first restart has no wait, but with a scheduler it may still need a turn to run, which
    // this short step gives it.
    scheduler.advance(0.1);
    ASSERT_EQ(page->reloads, 1);
    // This null belongs to the page that ended. Taken as a real answer, it would report a failed
    // drawing although the new page can still make it.
    page->answer(QJsonValue()); // the dead page's answer is worth nothing
    EXPECT_EQ(answers, 0);
    page->postReady();
    // The original question and its repeat. The request is kept by the bridge, not by the page, so
    // it outlives the process it was first sent to.
    ASSERT_EQ(page->questions.size(), 2) << "asked again";
    page->answer(PicturePort::loop(30, 2));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(got);
}

TEST_F(DrawingForOthers, NothingIsHandedToAReceiverThatWent) {
    auto gone = std::make_unique<QObject>();
    ask(gone.get());
    // The receiver goes while its request is still open, so the answer below arrives for nobody.
    // The request must also stop counting as pending, as an open drawing keeps a paused page from
    // being let go.
    gone.reset();
    page->answer(PicturePort::loop(30, 2));
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(cat->drawingsPending(), 0);
}

// A page that cannot live for minutes: the cat goes on chasing and swatting on time, and the
// page is tried again all the while (it used to stay down after its sixth end).
class DyingPage : public CatFixture {
protected:
    // Always the same whim: an idle brain that mostly rests.
    struct SteadyRandom : RandomSource {
        double unit() override { return 0.9; }
    };

    void makeDeskCat() {
        // The size is seeded before the settings are built over `prefs`, so they find it whenever
        // they read it.
        prefs.seed(QStringLiteral("catSize"), 150.0);
        settings = std::make_unique<DeskSettings>(prefs);
        stats = std::make_unique<DeskStats>(prefs, clock);
        geometry = std::make_unique<ScreenGeometry>(screens, windows);
        auto port = std::make_unique<FakeCatWebPort>();
        page = port.get();
        auto ownedStage = std::make_unique<FakeCatStage>();
        stage = ownedStage.get();
        // The controller is given references to the fixture's services, and the port, bridge and
        // renderer are nested into it as owned objects. `page` and `stage` are the test's only
        // handles on what was moved in.
        cat = std::make_unique<CatController>(
            CatController::Services{*settings, *stats, clock, scheduler, steady, *geometry, screens,
                                    workspace, idle, [] { return false; }},
            std::move(ownedStage),
            std::make_unique<CatWebRenderer>(
                std::make_unique<CatWebView>(std::move(port), &scheduler, &clock)));
        auto ownedWatcher = std::make_unique<FakeCatWatcher>();
        watcher = ownedWatcher.get();
        cat->setWatcher(std::move(ownedWatcher));
    }
    // Lets `seconds` pass with the page ending each time it is loaded again.
    void dieFor(double seconds) {
        // Ends a page within one step of its reload, before it can say it is ready, so the count
        // of failures never starts afresh. A page that is already loaded on entry is left alone,
        // so the caller ends the first one itself.
        int reloads = page->reloads;
        for (double t = 0; t < seconds; t += 0.05) {
            advance(0.05);
            if (page->reloads > reloads) {
                reloads = page->reloads;
                page->endProcess();
            }
        }
    }

    SteadyRandom steady;
    FakeCatWebPort* page = nullptr;
};

TEST_F(DyingPage, TheCatGoesOnClosingTabsWhileThePageIsTriedAgain) {
    makeDeskCat();
    page->postReady();
    page->endProcess();
    dieFor(200); // waits of 0, 1, 2, 4, 8, 16, 32, 60, 60: nine restarts
    // The waits add up to 123 seconds for eight restarts and 183 for nine. Asking for eight in 200
    // seconds leaves room for the delay of the small time steps.
    EXPECT_GE(page->reloads, 8) << "the page was given up";

    Drift drift;
    drift.browser = Browser{"org.chromium.Chromium", "Chromium", Browser::Flavor::chromium};
    drift.pid = 501;
    drift.tab = TabInfo{QUrl(QStringLiteral("https://www.youtube.com/shorts/abc")), 1, 1};
    drift.ruleName = QStringLiteral("YouTube Shorts");
    drift.ruleID = QUuid::createUuid();
    drift.scope = RuleScope::Always;
    drift.window = Rect{100, 100, 1200, 780};
    drift.tabPoint = Point{700, 860};
    watcher->setCurrent(drift);
    cat->chase(drift, false);
    const int before = page->reloads;
    // By now the waits are a minute long, so these 30 seconds may pass with no page at all. The
    // tab has to be closed on time all the same, which shows that the chase does not wait for the
    // renderer.
    dieFor(30);
    ASSERT_EQ(watcher->closed.size(), 1) << "the tab was not closed";
    EXPECT_EQ(watcher->closed.first().tab.url, drift.tab.url);
    // Ninety seconds is longer than the longest wait of 60, so at least one more try has to fall
    // into it.
    dieFor(90);
    EXPECT_GT(page->reloads, before) << "and the page is still tried";
}

// ---- the bridge over the real engine ----------------------------------------------------

class RealBridge : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test runs against a page that did not
    // come up.
    void SetUp() override { ASSERT_TRUE(page.waitReady()) << "the page never said it was ready"; }
    LivePage page;
};

TEST_F(RealBridge, CallsMadeBeforeTheChannelIsUpReachThePageOnceItIs) {
    // The fixture's page is ready already, so a second one is made here to have calls waiting
    // before its channel is up.
    LivePage fresh;
    QList<QRectF> boxes;
    fresh.cat->onBox = [&](const QRectF& r) { boxes << r; };
    fresh.cat->configure(QStringLiteral("earl"), QStringLiteral("sketch"));
    fresh.cat->play(QStringLiteral("sleep"), 1, true);
    ASSERT_TRUE(fresh.waitReady());
    ASSERT_TRUE(fresh.sync());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_GT(boxes.last().width(), 0);
    EXPECT_EQ(fresh.readies, 1);
    EXPECT_TRUE(fresh.errors.isEmpty()) << fresh.errors.join(' ').toStdString();
}

// A script that tries to lead the page elsewhere, named after the way it takes.
struct NavigationCase {
    const char* scenario;
    const char* script;
};

void PrintTo(const NavigationCase& c, std::ostream* out) {
    *out << c.scenario;
}

class RealNavigation : public RealBridge, public ::testing::WithParamInterface<NavigationCase> {};

// Refused where the engine asks; where it does not (about:blank), our page comes back, with
// its cat.
TEST_P(RealNavigation, PageStaysOrComesBackAndKeepsTalkingToTheProgram) {
    const std::string home = page.view()->page()->url().toString().toStdString();
    ASSERT_EQ(home, "qrc:/desk-renderer.html");
    page.cat->configure(QStringLiteral("lucky"), QStringLiteral("sketch"));
    page.cat->play(QStringLiteral("happy"), 1, true);
    ASSERT_TRUE(page.sync());
    // The box serves as a fingerprint of cat and pose: if it is the same afterwards, the page
    // still has, or has been given back, the same state.
    const QRectF box = page.box;

    page.cat->run(QString::fromLatin1(GetParam().script));
    // Straight after the script the bridge still counts as ready, because the navigation has not
    // begun. The pause gives it time to start, so the wait below is not met by the old page.
    LivePage::pause(600);
    ASSERT_TRUE(page.waitFor([&] { return page.cat->isReady(); }));
    ASSERT_TRUE(page.sync()) << "the page no longer answers";
    EXPECT_EQ(page.view()->page()->url().toString().toStdString(), home);
    EXPECT_EQ(page.probe(QStringLiteral("typeof Desk")).toString().toStdString(), "object");
    EXPECT_EQ(page.box, box) << "the same cat";
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
}

// Covers blank, inline, bundled and web addresses, and also a new window and a submitted form,
// since those leave a page by other ways than a change of location.
INSTANTIATE_TEST_SUITE_P(
    RealBridge, RealNavigation,
    ::testing::Values(
        NavigationCase{"Blank", "location.href = 'about:blank'"},
        NavigationCase{"DataPage", "location.href = 'data:text/html,<p>hi</p>'"},
        NavigationCase{"SiblingFile", "location.href = 'qrc:/renderer/desk.js'"},
        NavigationCase{"OtherResource", "location.href = 'qrc:/qtwebchannel/qwebchannel.js'"},
        NavigationCase{"Web", "location.href = 'https://example.com/'"},
        NavigationCase{"NewWindow", "window.open('about:blank')"},
        NavigationCase{"Form", "(() => { const f = document.createElement('form'); f.action ="
                               " 'about:blank'; document.body.appendChild(f); f.submit(); })()"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(RealBridge, PageCannotReadOtherFiles) {
    // The promise ends in a word on success, on an error event and on an exception from open or
    // send, so a refusal of either kind gives an answer instead of a wait that never ends.
    const auto read = [&](const char* url) {
        return page
            .probe(QStringLiteral(
                       "new Promise(done => { const x = new XMLHttpRequest();"
                       " x.onload = () => done('read ' + x.responseText.length);"
                       " x.onerror = () => done('refused');"
                       " try { x.open('GET', '%1'); x.send(); } catch (e) { done('refused'); } })")
                       .arg(QLatin1String(url)))
            .toString()
            .toStdString();
    };
    for (const char* url : {"file:///etc/hostname", "file:///etc/passwd",
                            "qrc:/qtwebchannel/qwebchannel.js", "https://example.com/"})
        EXPECT_EQ(read(url), "refused") << url;
    // Images are loaded by another route than script requests, so a ban on the one says nothing
    // about the other.
    const QJsonValue image = page.probe(QStringLiteral(
        "new Promise(done => { const i = new Image(); i.onload = () => done('loaded');"
        " i.onerror = () => done('refused'); i.src = 'file:///usr/share/pixmaps/debian-logo.png'; "
        "})"));
    EXPECT_EQ(image.toString().toStdString(), "refused");
}

TEST_F(RealBridge, KilledRendererComesBackAsItWas) {
    page.shown()->resize(410, 320);
    page.shown()->show();
    page.cat->configure(QStringLiteral("pip"), QStringLiteral("sketch"));
    page.cat->play(QStringLiteral("walk"), -1, true);
    page.cat->setPlaying(false);
    ASSERT_TRUE(page.sync());
    const QRectF before = page.box;
    // Counted so that a box told after the crash can be told from the old one: the rectangles are
    // meant to be equal and would not show the difference.
    const int boxes = page.boxes;

    const qint64 pid = page.view()->page()->renderProcessPid();
    // This check has to come before the kill: a process id of 0 would send the signal to the
    // test's own process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(page.waitReady(2)) << "the page was not loaded again";
    ASSERT_TRUE(page.sync());
    EXPECT_GT(page.boxes, boxes) << "the cat was configured and played again";
    EXPECT_EQ(page.box, before) << "the same cat in the same pose and facing";

    // The first wait lets the reloaded page settle. Two equal pictures 400 milliseconds apart then
    // show that the pause was restored along with the pose.
    LivePage::pause(300);
    const QImage first = page.grab();
    LivePage::pause(400);
    EXPECT_EQ(page.grab(), first) << "and still paused";
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
}

// In the cat's own panel: a window that never takes the focus, with nothing behind the cat.
TEST_F(RealBridge, KilledRendererComesBackSeeThroughWithoutAskingThePanelToActivate) {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    CatPanel panel(scheduler);
    panel.setFrame({100, 100, 410, 320});
    panel.setCatView(page.shown());
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    page.cat->play(QStringLiteral("idle"), 1, true);
    panel.orderFrontWithoutActivating();
    ASSERT_TRUE(page.sync());
    LivePage::pause(600);
    // Looks six pixels in from the two upper corners, which the cat does not reach in this pose.
    // The conversion makes sure that the pixels carry an alpha value to read.
    const auto seeThroughCorner = [&] {
        const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return qAlpha(shot.pixel(6, 6)) == 0 && qAlpha(shot.pixel(shot.width() - 6, 6)) == 0;
    };
    ASSERT_TRUE(seeThroughCorner()) << "not see-through even before the crash";

    // Started only now, so that lines written while the panel was set up do not count.
    LogCapture log;
    const qint64 pid = page.view()->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(page.waitReady(2)) << "the page was not loaded again";
    ASSERT_TRUE(page.sync());
    LivePage::pause(600);
    EXPECT_TRUE(seeThroughCorner()) << "the reloaded page paints a background";
    const QImage shot = panel.grab().toImage();
    EXPECT_GT(shot.pixelColor(shot.width() / 2, int(shot.height() * 0.8)).alpha(), 0)
        << "and the cat is drawn";
    // Qt writes a warning with this word when a window that does not accept the focus is asked to
    // become active, so the log shows a request that has no visible effect.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("requestActivate"))) << line.toStdString();
    // The local panel is destroyed before the fixture's page, and a Qt parent deletes its
    // children, so the view is taken out first.
    panel.setCatView(nullptr);
}

// Tells from /proc whether a process has ended. A zombie counts as gone too: it has finished, and
// only its parent has not collected it yet. Text without a closing bracket is taken as gone as
// well.
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name stands in brackets and may itself hold spaces or brackets, so the last one is
    // searched. In `812 (a b) Z 1` it is at position 8, and the state letter two further on, at
    // 10.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Paused long enough, the page goes and its web content process ends; the panel keeps the
// cat's last picture meanwhile, and resuming brings a page back in the same pose.
TEST(RealPausedPage, LetGoItsProcessEndsItsPictureStaysAndResumingBringsTheCatBack) {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    // Makes its own page instead of using the RealBridge fixture, because the bridge needs the
    // fake scheduler for its release timer.
    LivePage page(std::make_unique<CatWebView>(&scheduler, &clock));
    ASSERT_TRUE(page.waitReady());
    CatPanel panel(scheduler);
    panel.setFrame({100, 100, 410, 320});
    panel.setCatView(page.shown());
    page.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    page.cat->play(QStringLiteral("sleep"), 1, true);
    panel.orderFrontWithoutActivating();
    ASSERT_TRUE(page.sync());
    ASSERT_TRUE(LivePage::waitFor([&] { return page.cat->isPlayingPictures(); }))
        << "no pictures of the pose";
    LivePage::pause(600);
    const QRectF box = page.box;
    const auto catShown = [&] {
        const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return qAlpha(shot.pixel(6, 6)) == 0 &&
               shot.pixelColor(shot.width() / 2, int(shot.height() * 0.85)).alpha() > 0;
    };
    ASSERT_TRUE(catShown());

    page.cat->setPlaying(false);
    ASSERT_TRUE(page.sync());
    LivePage::pause(300);
    const QImage paused = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Read before the release, since the page's process cannot be asked for afterwards.
    const qint64 pid = page.view()->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    scheduler.advance(CatWebView::kReleaseAfter + 0.1);
    ASSERT_TRUE(page.cat->isReleased());
    // Two kinds of time meet here: the release came by advancing the fake clock, but the process
    // needs real time to end, so this part has to be waited for.
    EXPECT_TRUE(LivePage::waitFor([&] { return processGone(pid); })) << "the renderer lives on";
    LivePage::pause(300);
    const QImage still = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(still, paused) << "the cat's last picture stays in its place";

    // Its pictures at hand, the cat is back at once in the same pose, and no page with it.
    page.cat->setPlaying(true);
    EXPECT_TRUE(page.cat->isPlayingPictures());
    EXPECT_TRUE(page.cat->isReleased());
    LivePage::pause(300);
    EXPECT_TRUE(catShown());
    EXPECT_EQ(page.box, box) << "in the same pose";
    // The count is still that of the first load, so the cat seen above was drawn from kept
    // pictures.
    EXPECT_EQ(page.readies, 1) << "a page came back for nothing";

    // A pose drawn nowhere yet brings a page back, which draws it.
    page.cat->play(QStringLiteral("cheer"), 1, true);
    // Waits for the second ready message in the life of this page object. Waiting for the first
    // would succeed at once and prove nothing.
    ASSERT_TRUE(page.waitReady(2)) << "no new page";
    ASSERT_TRUE(page.sync());
    LivePage::pause(600);
    EXPECT_TRUE(catShown()) << "the new page shows the cat, see-through around it";
    EXPECT_NE(page.box, box) << "in its new pose";
    EXPECT_NE(page.view()->page()->renderProcessPid(), pid);
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
    panel.setCatView(nullptr);
}

// The real page's cat in a real see-through panel, playing a pose.
class RealRestingLoop : public ::testing::Test {
protected:
    // Done in the destructor so that it also happens when an ASSERT ends a test early. Members are
    // destroyed after this body, so the panel no longer holds the view when it goes.
    ~RealRestingLoop() override { panel.setCatView(nullptr); }

    ::testing::AssertionResult show(double width, double height, const QString& cat,
                                    const QString& pose, int facing) {
        // Returns a result instead of using ASSERT, which would leave only this helper and let the
        // test go on. The caller wraps the call in ASSERT_TRUE.
        if (!page.waitReady())
            return ::testing::AssertionFailure() << "the page never came up";
        panel.setFrame({100, 100, width, height});
        panel.setCatView(page.shown());
        page.cat->configure(cat, QStringLiteral("sketch"));
        panel.orderFrontWithoutActivating();
        // The pose is played once the view sits in the see-through panel, because in a window with
        // a background of its own no pictures are used.
        page.cat->play(pose, facing, true);
        if (!page.sync())
            return ::testing::AssertionFailure() << "the page did not answer";
        return ::testing::AssertionSuccess();
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    LivePage page{std::make_unique<CatWebView>(&scheduler, &clock)};
    CatPanel panel{scheduler};
};

// A resting loop drawn by the real page plays in the panel as the page would draw it.
TEST_F(RealRestingLoop, ThePanelShowsThePagesOwnPicturesWhileThePageSleeps) {
    ASSERT_TRUE(show(410, 320, QStringLiteral("mochi"), QStringLiteral("idle3"), 1));
    ASSERT_TRUE(LivePage::waitFor([&] { return page.cat->isPlayingPictures(); }))
        << "no pictures of the loop";
    LivePage::pause(300);
    const auto shot = [&] { return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage first = shot();
    EXPECT_EQ(qAlpha(first.pixel(6, 6)), 0) << "see-through round the cat";
    EXPECT_GT(first.pixelColor(first.width() / 2, int(first.height() * 0.8)).alpha(), 0)
        << "and the cat is there";
    LivePage::pause(300);
    EXPECT_EQ(shot(), first) << "the page sleeps; only the loop's clock moves the cat";
    // Half the loop on: the cat looks the other way.
    for (int i = 0; i < 40; ++i)
        scheduler.advance(0.1);
    // The 40 steps of 0.1 make 4 seconds of fake time, half of an 8-second loop. The real pause
    // after them gives the widget time to paint.
    LivePage::pause(100);
    EXPECT_NE(shot(), first);
    // Round to the start again: the same picture.
    for (int i = 0; i < 40; ++i)
        scheduler.advance(0.1);
    LivePage::pause(100);
    EXPECT_EQ(shot(), first);
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
    panel.setCatView(nullptr);
}

// The user was away long enough for the page to be let go; back, the resting pose plays from
// its pictures at once, and no page comes back for it (it used to start a new page, and that
// page drew live until the next pose).
TEST_F(RealRestingLoop, BackFromAwayTheRestingPicturesPlayAgainAtOnce) {
    ASSERT_TRUE(show(410, 320, QStringLiteral("mochi"), QStringLiteral("idle3"), 1));
    ASSERT_TRUE(LivePage::waitFor([&] { return page.cat->isPlayingPictures(); }))
        << "no pictures of the loop";

    page.cat->setPlaying(false);
    ASSERT_TRUE(page.sync());
    const qint64 pid = page.view()->page()->renderProcessPid();
    scheduler.advance(CatWebView::kReleaseAfter + 0.1);
    ASSERT_TRUE(page.cat->isReleased());
    // With the process ended, whatever moves in the panel from here on cannot be the page drawing
    // live.
    ASSERT_TRUE(LivePage::waitFor([&] { return processGone(pid); }));

    page.cat->setPlaying(true);
    EXPECT_TRUE(page.cat->isPlayingPictures()) << "not at once";
    LivePage::pause(300);
    EXPECT_EQ(page.readies, 1) << "a page came back for pictures at hand";
    EXPECT_TRUE(page.cat->isReleased());
    const auto shot = [&] { return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage first = shot();
    EXPECT_EQ(qAlpha(first.pixel(6, 6)), 0) << "see-through round the cat";
    EXPECT_GT(first.pixelColor(first.width() / 2, int(first.height() * 0.8)).alpha(), 0)
        << "no cat";
    LivePage::pause(300);
    EXPECT_EQ(shot(), first) << "only the loop's clock moves the cat";
    for (int i = 0; i < 40; ++i)
        scheduler.advance(0.1);
    LivePage::pause(100);
    EXPECT_NE(shot(), first) << "the loop stands still";
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
    panel.setCatView(nullptr);
}

// The poses the cat rests, walks, cheers and is touched in are drawn into pictures once the
// page is up, before they are first played: each plays from its pictures at once, the page asleep,
// instead of being drawn live until its pictures come.
TEST_F(RealRestingLoop, TheRestingPosesAreDrawnAheadAndPlayFromTheirPicturesAtOnce) {
    ASSERT_TRUE(show(192, 150, QStringLiteral("nori"), QStringLiteral("idle"), 1));
    // Pictures are kept by pose and facing together, which is why walk is listed once for each
    // direction.
    struct Ahead {
        const char* name;
        int facing;
    };
    const Ahead poses[] = {{"idle2", 1}, {"idle3", 1},   {"walk", 1}, {"walk", -1}, {"sleep", 1},
                           {"happy", 1}, {"annoyed", 1}, {"pet", 1},  {"cheer", 1}};
    // The drawing ahead is done by the real page in real time, pose after pose, so the test waits
    // until all nine are there.
    ASSERT_TRUE(LivePage::waitFor([&] {
        return std::all_of(std::begin(poses), std::end(poses), [&](const Ahead& pose) {
            return page.cat->hasPicturesOf(QLatin1String(pose.name), pose.facing);
        });
    })) << "not drawn ahead";
    // Stretch is not among the poses drawn ahead. The last part of this test counts on that when
    // it waits for its pictures to come.
    EXPECT_FALSE(page.cat->hasPicturesOf(QStringLiteral("stretch"), 1));

    const auto shot = [&] { return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    for (const Ahead& pose : poses) {
        SCOPED_TRACE(pose.name);
        page.cat->play(QLatin1String(pose.name), pose.facing, true);
        EXPECT_TRUE(page.cat->isPlayingPictures()) << "drawn live";
        ASSERT_TRUE(page.sync());
        LivePage::pause(100);
        const QImage picture = shot();
        EXPECT_EQ(qAlpha(picture.pixel(2, 2)), 0) << "see-through round the cat";
    }
    // A pose that ends is drawn into pictures too, and kept: played again, it plays from them
    // at once; it holds its last picture, and nothing moves the cat after it.
    page.cat->play(QStringLiteral("stretch"), 1, true);
    ASSERT_TRUE(LivePage::waitFor([&] { return page.cat->isPlayingPictures(); }))
        << "no pictures of the stretch";
    page.cat->play(QStringLiteral("idle"), 1, true);
    page.cat->play(QStringLiteral("stretch"), 1, true);
    EXPECT_TRUE(page.cat->isPlayingPictures());
    for (int i = 0; i < 60; ++i)
        scheduler.advance(0.05);
    LivePage::pause(100);
    // The 60 steps of 0.05 make 3 seconds, by which the stretch is over. Two more seconds must not
    // change a pixel.
    const QImage rested = shot();
    scheduler.advance(2);
    LivePage::pause(100);
    EXPECT_EQ(shot(), rested);
    EXPECT_GT(rested.pixelColor(rested.width() / 2, int(rested.height() * 0.8)).alpha(), 0)
        << "no cat";
    EXPECT_TRUE(page.errors.isEmpty()) << page.errors.join(' ').toStdString();
    panel.setCatView(nullptr);
}

// Remembers what a widget was asked to paint.
class PaintLog : public QObject {
public:
    // Returning false lets the event go on to the widget, so watching does not change what is
    // painted. The rectangle noted is the one that encloses the area to be repainted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && on)
            rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
    QList<QRect> rects;
    // Off while the test takes its own still, which paints everything.
    bool on = true;
};

// While the cat walks, each picture repaints only where the cat was or is now, and what the
// window holds is the picture of the moment, nothing of the one before left behind.
TEST_F(RealRestingLoop, AWalkRepaintsOnlyWhatMovesAndLeavesNothingBehind) {
    ASSERT_TRUE(show(192, 150, QStringLiteral("nori"), QStringLiteral("walk"), -1));
    ASSERT_TRUE(LivePage::waitFor([&] { return page.cat->isPlayingPictures(); }))
        << "no pictures of the walk";
    LivePage::pause(300);
    PaintLog log;
    // Listens to the direct children other than the web view, which leaves the widgets that lay
    // pictures over it. The web view paints on its own schedule and would spoil the count.
    for (QWidget* child : page.shown()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QWebEngineView*>(child))
            child->installEventFilter(&log);
    }
    // What the window holds, as the screen gives it: its colours without their cover.
    const auto held = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(panel.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Drops the alpha and copies the colours as they are. That equals painting over black only
    // because the input is premultiplied: white at half cover is stored as 128 in each channel,
    // which is just what it gives on black.
    const auto overBlack = [](const QImage& picture) {
        QImage out(picture.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb(qRed(in[x]), qGreen(in[x]), qBlue(in[x]));
        }
        return out;
    };
    // Grabbing the panel repaints all of it, so the log is switched off for that time. Otherwise
    // each still would be counted as a repaint of the whole window.
    const auto drawn = [&] {
        log.on = false;
        const QImage still =
            panel.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        log.on = true;
        return still;
    };
    QImage before = drawn();
    int changes = 0;
    for (int i = 0; i < 12; ++i) {
        scheduler.advance(1.0 / 30);
        LivePage::pause(40);
        const QImage now = drawn();
        // The grab is painted anew, while the window holds what the partial repaints left. If a
        // repaint missed a place the cat has moved away from, the two differ there.
        EXPECT_EQ(held(), overBlack(now)) << "picture " << i << " left something of the one before";
        changes += now != before;
        before = now;
    }
    EXPECT_GE(changes, 10) << "the legs stand still";
    // Each step repaints the cat's part only; the page's last frame, drawn as it fell asleep,
    // may still come in and repaint the window once.
    const auto small = std::count_if(log.rects.cbegin(), log.rects.cend(), [&](const QRect& r) {
        return r.width() * r.height() < panel.width() * panel.height() * 3 / 4;
    });
    // In a panel of 192 by 150 a repaint counts as small below 21600 of the 28800 pixels. One
    // change may come without a small repaint of its own.
    EXPECT_GE(small, changes - 1) << "a walk's steps repaint nearly all of the window";
    EXPECT_LE(log.rects.size() - small, 1);
    panel.setCatView(nullptr);
}

// In a window with a background of its own the page keeps drawing itself: a picture over it
// would leave the page's older frame showing round the cat.
TEST_F(RealRestingLoop, InAWindowThatIsNotSeeThroughThePageDrawsItself) {
    ASSERT_TRUE(page.waitReady());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.shown());
    window.resize(410, 320);
    window.show();
    page.cat->configure(QStringLiteral("mochi"), QStringLiteral("sketch"));
    page.cat->play(QStringLiteral("idle3"), 1, true);
    ASSERT_TRUE(page.sync());
    // Gives pictures half a second of real time to arrive, so that finding none means they were
    // not used rather than late.
    LivePage::pause(500);
    EXPECT_FALSE(page.cat->isPlayingPictures());
    // Taking the view out of the layout does not change its parent, so the parent is cleared as
    // well. Otherwise the local window would delete a view that belongs to `page`.
    layout->removeWidget(page.shown());
    page.shown()->setParent(nullptr);
}

} // namespace
