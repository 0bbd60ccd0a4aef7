/*
 * Covers the tour from its first step to its finish: the footer of each step, the signals and
 * usage events sent on a change, the login item and the try's starting count. The first two tests
 * call plain functions with tables; the rest show a window through TourFixture and drive the flow
 * it creates. State is kept in two places, and the tests tell them apart: the flow's values go
 * with the window, while settings and login item outlast it.
 */
#include "RecordingUsageSink.h"
#include "TourFixture.h"

#include <QSignalSpy>

TEST(TourFooter, ButtonsAndTitlesFollowTheStep) {
    struct Row {
        int step;
        bool back;
        bool skip;
        const char* primary;
    };
    const Row rows[] = {
        {.step = 0, .back = false, .skip = false, .primary = "Get Started"},
        {.step = 1, .back = true, .skip = false, .primary = "Continue"},
        {.step = 2, .back = true, .skip = false, .primary = "Continue"},
        {.step = 3, .back = true, .skip = true, .primary = "Continue"},
        {.step = 4, .back = true, .skip = true, .primary = "Continue"},
        {.step = 5, .back = true, .skip = false, .primary = "Start Using Brisko"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        const TourFooter f = TourFlow::footerFor(r.step);
        EXPECT_EQ(f.showBack, r.back);
        EXPECT_EQ(f.showSkip, r.skip);
        EXPECT_EQ(f.primaryTitle, QString::fromUtf8(r.primary));
    }
}

// The phase compares the count at the press with the count now. From a start of 7, a total of 7
// still means watching and 8 means done. A total below the start, such as 6, counts as watching
// too, and without a start even 100 is ready.
TEST(TryPhase, FollowsTheStartAndTheCount) {
    struct Row {
        std::optional<int> start;
        int total;
        TryPhase phase;
    };
    const Row rows[] = {
        {.start = std::nullopt, .total = 0, .phase = TryPhase::ready},
        {.start = std::nullopt, .total = 100, .phase = TryPhase::ready},
        {.start = 7, .total = 6, .phase = TryPhase::watching},
        {.start = 7, .total = 7, .phase = TryPhase::watching},
        {.start = 7, .total = 8, .phase = TryPhase::done},
        {.start = 7, .total = 20, .phase = TryPhase::done},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tryPhaseFor(r.start, r.total), r.phase) << r.total;
}

using TourFlowTest = TourFixture;

TEST_F(TourFlowTest, TheDirectionIsSetBeforeTheStepChanges) {
    controller.show();
    std::vector<std::pair<int, bool>> seen;
    // Connected without a receiver object, so the lambda runs directly inside the emit and sees
    // the flow as it is at that moment.
    QObject::connect(&flow(), &TourFlow::stepChanged, [&](int step, bool forward) {
        // The transition reads the flow's own state when the change arrives.
        EXPECT_EQ(flow().step(), step);
        EXPECT_EQ(flow().forward(), forward);
        seen.emplace_back(step, forward);
    });
    flow().next();
    flow().next();
    flow().next();
    flow().skip();
    flow().back();
    flow().back();
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{
                        {1, true}, {2, true}, {3, true}, {4, true}, {3, false}, {2, false}}));
}

TEST_F(TourFlowTest, BackStopsAtTheFirstStepAndSkipAtTheLast) {
    controller.show();
    QSignalSpy changes(&flow(), &TourFlow::stepChanged);
    flow().back();
    EXPECT_EQ(flow().step(), 0);
    // More presses than there are steps left: the surplus must neither move the step nor send a
    // signal. The count below also rules out a signal from the back() at step 0.
    for (int i = 0; i < 8; ++i)
        flow().skip();
    EXPECT_EQ(flow().step(), TourFlow::kLast);
    EXPECT_EQ(changes.count(), TourFlow::kLast);
    EXPECT_TRUE(controller.isOpen()); // skip never finishes
}

TEST_F(TourFlowTest, EachStepIsCountedOnceWhenShown) {
    RecordingUsageSink sink;
    controller.show();
    flow().appeared();
    flow().next();
    flow().back();
    ASSERT_EQ(sink.events().size(), 3);
    const auto& first = sink.events()[0];
    EXPECT_EQ(first.name, "tour_step");
    EXPECT_TRUE(first.once);
    EXPECT_EQ(first.onceKey, QStringLiteral("tour_step_0"));
    EXPECT_EQ(std::get<qint64>(first.properties.value("step")), 0);
    EXPECT_EQ(sink.events()[1].onceKey, QStringLiteral("tour_step_1"));
    EXPECT_EQ(std::get<qint64>(sink.events()[1].properties.value("step")), 1);
    // Step 0 is reported again on return, with the same key as before; the key is what marks it as
    // a repeat.
    EXPECT_EQ(sink.events()[2].onceKey, QStringLiteral("tour_step_0"));
}

// One finish: the state before it, the choice in the box, and the calls and state expected after.
// A row that leaves registerFails out gets false.
struct FinishRow {
    bool firstRun;
    bool login;
    bool enabledBefore;
    bool registerFails;
    QStringList calls;
    bool enabledAfter;
};

TEST_F(TourFlowTest, FinishingSetsTheLoginItemOnlyOnAFirstRun) {
    const FinishRow rows[] = {
        {.firstRun = true,
         .login = true,
         .enabledBefore = false,
         .calls = {"register"},
         .enabledAfter = true},
        {.firstRun = true, .login = true, .enabledBefore = true, .calls = {}, .enabledAfter = true},
        {.firstRun = true,
         .login = true,
         .enabledBefore = false,
         .registerFails = true,
         .calls = {"register"},
         .enabledAfter = false},
        {.firstRun = true,
         .login = false,
         .enabledBefore = false,
         .calls = {},
         .enabledAfter = false},
        // Unticking turned the entry off at once; finishing leaves it off.
        {.firstRun = true,
         .login = false,
         .enabledBefore = true,
         .calls = {"unregister"},
         .enabledAfter = false},
        {.firstRun = false,
         .login = true,
         .enabledBefore = false,
         .calls = {},
         .enabledAfter = false},
        {.firstRun = false,
         .login = true,
         .enabledBefore = true,
         .calls = {},
         .enabledAfter = true},
    };
    for (const FinishRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.firstRun << r.login << r.enabledBefore);
        RecordingUsageSink sink;
        // The rows share the settings and the login fake, so each row resets them before show();
        // the flow's firstRun() follows from didOnboard.
        settings().setDidOnboard(!r.firstRun);
        login.enabled = r.enabledBefore;
        login.registerSucceeds = login.unregisterSucceeds = !r.registerFails;
        login.calls.clear();
        // The hooks' count isn't reset between rows, so the check is for one more close rather
        // than for a total.
        const int closedBefore = hooks.closedCalls;
        controller.show();
        ASSERT_EQ(flow().firstRun(), r.firstRun);
        flow().setLogin(r.login);
        // kLast presses lead to the last step, and the one after the loop finishes the tour.
        for (int i = 0; i < TourFlow::kLast; ++i)
            flow().next();
        flow().next();
        EXPECT_EQ(login.calls, r.calls);
        EXPECT_EQ(login.enabled, r.enabledAfter);
        // Holds for the row with a failed register as well: the failure leaves the entry off but
        // doesn't keep the tour from finishing.
        EXPECT_TRUE(settings().didOnboard());
        EXPECT_FALSE(controller.isOpen());
        EXPECT_EQ(hooks.closedCalls, closedBefore + 1);
        EXPECT_TRUE(sink.names().contains("tour_finished"));
        // Runs whatever is still queued on the fake scheduler, so that it can't reach into the
        // next row.
        desk.platform.scheduler.runPending();
    }
}

TEST_F(TourFlowTest, UntickingTurnsAnExistingEntryOffAtOnce) {
    login.enabled = true;
    controller.show();
    flow().setLogin(false);
    EXPECT_FALSE(login.enabled);
    EXPECT_EQ(login.calls, QStringList{"unregister"});
    // Closing instead of finishing leaves it as the box says.
    controller.closeWindow();
    EXPECT_FALSE(login.enabled);
    EXPECT_EQ(login.calls, QStringList{"unregister"});
}

TEST_F(TourFlowTest, TheTryStartLivesAsLongAsTheWindow) {
    controller.show();
    flow().setTryStart(7);
    flow().next();
    flow().back();
    EXPECT_EQ(flow().tryStart(), 7);
    controller.closeWindow();
    controller.show();
    // The start went with the closed window; the new tour has had no press and begins at step 0,
    // forward and with the box ticked.
    EXPECT_EQ(flow().tryStart(), std::nullopt);
    EXPECT_EQ(flow().step(), 0);
    EXPECT_TRUE(flow().forward());
    EXPECT_TRUE(flow().login());
}
