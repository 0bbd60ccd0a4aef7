/*
 * Runs the welcome window's controller through opening, reopening, closing, quitting and bringing
 * back, against the fake windows of TourFixture. The tests act on the controller or its flow and
 * then read what came out: the window logs, the stored didOnboard setting and the hooks' records.
 * The fakes start fresh for each test, so windows[0] is the first window shown in that test.
 */
#include "TourFixture.h"

using OnboardingWindowTest = TourFixture;

TEST_F(OnboardingWindowTest, ShowingAnOpenWindowBringsTheSameOneToTheFront) {
    controller.show();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->presents, 1);
    EXPECT_EQ(windows[0]->fronts, 1);
    // Three steps on, so that a flow rebuilt by the second show() would stand out by being at step
    // 0 instead of 3.
    for (int i = 0; i < 3; ++i)
        flow().next();
    TourFlow* first = controller.flow();

    controller.show();
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(controller.flow(), first);
    EXPECT_EQ(flow().step(), 3);
    EXPECT_EQ(windows[0]->presents, 1);
    EXPECT_EQ(windows[0]->fronts, 2);
    EXPECT_EQ(desk.platform.appWindows.activations(), 2);
}

TEST_F(OnboardingWindowTest, ClosingMidTourCountsAsDoneAndTellsTheCat) {
    ASSERT_FALSE(settings().didOnboard());
    controller.show();
    flow().next();
    flow().next();
    controller.closeWindow();

    EXPECT_TRUE(settings().didOnboard());
    EXPECT_TRUE(login.calls.isEmpty());
    EXPECT_EQ(hooks.closedCalls, 1);
    EXPECT_FALSE(controller.isOpen());
    // Freed only after the close handler returned.
    EXPECT_TRUE(windows[0]->released);
    EXPECT_TRUE(windows[0]->closingWhenReleased);
    ASSERT_EQ(FakeWelcomeWindow::graveyard.size(), 1u);

    controller.show();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(flow().step(), 0);
    // Closing stored didOnboard, so the second tour is no longer a first run.
    EXPECT_FALSE(flow().firstRun());
}

TEST_F(OnboardingWindowTest, AQuitDuringTheTourDoesNotFinishIt) {
    controller.show();
    // Must come before the close: it is what keeps the same closeWindow() call from storing
    // didOnboard or telling the hooks.
    controller.applicationWillQuit();
    controller.closeWindow();
    EXPECT_FALSE(settings().didOnboard());
    EXPECT_EQ(hooks.closedCalls, 0);
    EXPECT_FALSE(controller.isOpen());
}

TEST_F(OnboardingWindowTest, PracticeRunsOverTheWindowAndNeedsOne) {
    controller.practiceOnWindow();
    EXPECT_TRUE(hooks.practiced.empty());
    controller.closeWindow(); // nothing to close: nothing happens
    EXPECT_FALSE(settings().didOnboard());

    controller.show();
    controller.practiceOnWindow();
    ASSERT_EQ(hooks.practiced.size(), 1u);
    EXPECT_EQ(hooks.practiced[0].x, 100);
    EXPECT_EQ(hooks.practiced[0].y, 200);
    EXPECT_EQ(hooks.practiced[0].width, 760);
}

TEST_F(OnboardingWindowTest, BringingBackWithoutAWindowOnlyActivatesTheProgram) {
    controller.bringBack();
    EXPECT_EQ(desk.platform.appWindows.activations(), 1);
    controller.show();
    controller.bringBack();
    EXPECT_EQ(windows[0]->fronts, 2);
}
