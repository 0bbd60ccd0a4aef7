#include "menubar/ToastController.h"
#include "FakeClock.h"
#include "FakeMenuBarViews.h"
#include "FakeScheduler.h"

#include <gtest/gtest.h>

namespace {

TEST(ToastPlacement, TopEdgeCentredOnThePointAndKeptEightPointsInside) {
    const Rect visible{0, 0, 1440, 875};
    const Size size{300, 50};
    struct Row {
        const char* name;
        Point point;
        Size size;
        Rect visible;
        Point origin;
    };
    // Y grows upwards here and the origin is the lower left corner. For the centred row x is 720 -
    // 300 / 2 = 570 and y is 500 - 50 = 450, so the top edge lies on the point. A 1500 wide toast
    // has a lower bound of 8 and an upper one of -68, and -68 is expected.
    const Row rows[] = {
        {"centre", {720, 500}, size, visible, {570, 450}},
        {"near the right edge", {1435, 500}, size, visible, {1440 - 300 - 8, 450}},
        {"near the left edge", {10, 500}, size, visible, {8, 450}},
        {"near the bottom", {720, 20}, size, visible, {570, 8}},
        {"above the top", {720, 900}, size, visible, {570, 875 - 50 - 8}},
        {"wider than the screen: the upper bound wins",
         {400, 500},
         {1500, 50},
         visible,
         {1440 - 1500 - 8, 450}},
        {"on a second screen to the right",
         {1500, 300},
         size,
         {1440, 100, 1920, 1080},
         {1440 + 8, 250}},
    };
    for (const Row& row : rows) {
        const Point p = placeToast(row.point, row.size, row.visible);
        EXPECT_DOUBLE_EQ(p.x, row.origin.x) << row.name;
        EXPECT_DOUBLE_EQ(p.y, row.origin.y) << row.name;
    }
}

class ToastControllerTest : public ::testing::Test {
protected:
    ToastControllerTest()
        : toasts(
              scheduler,
              [this](const ToastContent& content) {
                  contents.push_back(content);
                  logs.push_back(std::make_shared<FakeToastSurface::Log>());
                  // The log is shared with the surface, so a test can still read it after the
                  // controller has let the surface go.
                  return std::make_unique<FakeToastSurface>(Size{300, 50}, logs.last());
              },
              [this](Point p) {
                  seen.push_back(p);
                  return Rect{0, 0, 1440, 875};
              }) {}

    FakeClock clock;
    FakeScheduler scheduler{clock};
    QList<ToastContent> contents;
    QList<std::shared_ptr<FakeToastSurface::Log>> logs;
    QList<Point> seen;
    // Declared last because its callbacks write to the lists above and it uses the scheduler; it
    // is therefore also destroyed first.
    ToastController toasts;
};

TEST_F(ToastControllerTest, ShowsAtThePlacedPointAndGoesAfterEightSeconds) {
    toasts.show("Nori closed X. Back to focus!", "Oops, I need it", {}, {720, 500});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0]->shownAt, QList<Point>({{570, 450}}));
    EXPECT_EQ(seen, QList<Point>({{720, 500}}));
    EXPECT_EQ(contents[0].text, "Nori closed X. Back to focus!");
    EXPECT_EQ(contents[0].button, "Oops, I need it");
    scheduler.advance(7.9);
    EXPECT_TRUE(toasts.isShown());
    scheduler.advance(0.2);
    EXPECT_FALSE(toasts.isShown());
    EXPECT_EQ(logs[0]->fadedOut, 1);
}

TEST_F(ToastControllerTest, ASecondToastReplacesTheFirstAndLivesItsOwnEightSeconds) {
    toasts.show("A", "Undo", {}, {720, 500});
    scheduler.advance(5.0);
    toasts.show("B", "Undo", {}, {720, 500});
    EXPECT_EQ(logs[0]->fadedOut, 1);
    scheduler.advance(3.5); // A's timer would have fired here
    EXPECT_TRUE(toasts.isShown());
    EXPECT_EQ(logs[1]->fadedOut, 0);
    // B is now 3.5 + 4.6 = 8.1 seconds old, just past its own limit.
    scheduler.advance(4.6);
    EXPECT_EQ(logs[1]->fadedOut, 1);
}

TEST_F(ToastControllerTest, TheActionRunsFirstThenOnlyItsOwnToastGoes) {
    QStringList order;
    toasts.show("A", "Undo", [&] { order << "action"; }, {720, 500});
    contents[0].action();
    EXPECT_EQ(order, QStringList({"action"}));
    EXPECT_FALSE(toasts.isShown());
    EXPECT_EQ(logs[0]->fadedOut, 1);

    // An action that shows a toast of its own keeps it.
    toasts.show("B", "Undo", [&] { toasts.show("C", "OK", {}, {720, 500}); }, {720, 500});
    // B's action replaces B with C while B's button is still being handled, so the dismissal that
    // follows must recognise that the current toast is no longer B.
    contents[1].action();
    EXPECT_TRUE(toasts.isShown());
    EXPECT_EQ(contents.last().text, "C");
    EXPECT_EQ(logs.last()->fadedOut, 0);

    // A stale button of a toast already replaced leaves the current one alone.
    contents[1].close();
    EXPECT_TRUE(toasts.isShown());
    contents.last().close();
    EXPECT_FALSE(toasts.isShown());
}

TEST_F(ToastControllerTest, TheCloseButtonDismissesWithoutTheAction) {
    bool ran = false;
    toasts.show("A", "Undo", [&] { ran = true; }, {720, 500});
    contents[0].close();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(toasts.isShown());
    toasts.dismiss(); // nothing left to dismiss
    EXPECT_EQ(logs[0]->fadedOut, 1);
    // Runs past the eight seconds: the timer of a toast closed by hand must not fade it a second
    // time.
    scheduler.advance(10);
    EXPECT_EQ(logs[0]->fadedOut, 1);
}

} // namespace
