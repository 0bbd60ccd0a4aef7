// Which browser is in front in a Wayland session: X11's active window while there is one,
// the browsers' own focus reports while a native Wayland window has the focus.

#include "platform/linux/wayland/BrowserFocusWorkspace.h"

#include "FakeBrowserFocusReports.h"
#include "FakeWorkspace.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kBrave = QStringLiteral("com.brave.Browser");

// `x` says first whether an X window is active and then whose it is. The two are separate because
// an active window with an unknown owner differs from no active window.
struct FrontCase {
    const char* scenario;
    XFront x;
    std::optional<FocusedBrowser> reported;
    std::optional<RunningApp> expected;
};

// Goes through the rule without any workspace: while an X window is active its owner is the
// answer, even an unknown one, and only otherwise does the browser's report count.
TEST(FrontmostInAWaylandSession, XWindowFirstThenTheBrowsersWord) {
    const RunningApp xterm{300, QStringLiteral("xterm")};
    // A process without an application id. It must still win over the browser's report, so a
    // missing id may not be read as no window.
    const RunningApp ownWindow{4242, std::nullopt};
    const FrontCase cases[] = {
        {"a browser on Xwayland, as on X11",
         {true, RunningApp{100, kChromium}},
         std::nullopt,
         RunningApp{100, kChromium}},
        {"an X program in front of a browser that still says it has the focus",
         {true, xterm},
         FocusedBrowser{kChromium, 100},
         xterm},
        {"our own settings window in front",
         {true, ownWindow},
         FocusedBrowser{kChromium, 100},
         ownWindow},
        {"an X window whose owner is unknown: nothing, as on X11",
         {true, std::nullopt},
         FocusedBrowser{kChromium, 100},
         std::nullopt},
        {"a native Wayland browser with the focus",
         {false, std::nullopt},
         FocusedBrowser{kChromium, 100},
         RunningApp{100, kChromium}},
        {"another browser's window took the focus",
         {false, std::nullopt},
         FocusedBrowser{kBrave, 200},
         RunningApp{200, kBrave}},
        {"a Wayland terminal with the focus: no browser says it has it",
         {false, std::nullopt},
         std::nullopt,
         std::nullopt},
    };
    for (const FrontCase& c : cases)
        EXPECT_EQ(frontmostOf(c.x, c.reported), c.expected) << c.scenario;
}

// Joins a fake X11 workspace and fake focus reports in the real BrowserFocusWorkspace. The order
// of the members matters: the workspace refers to the three above it and the spy to the workspace,
// and members are built from top to bottom.
class FocusWorkspace : public ::testing::Test {
protected:
    FakeWorkspace x11;
    FakeBrowserFocusReports reports;
    bool xWindowActive = false;
    // The flag is read anew at each call, so a test can change it halfway through.
    BrowserFocusWorkspace workspace{x11, [this] { return xWindowActive; }, reports};
    QSignalSpy activations{&workspace, &Workspace::appActivated};

    // The first index picks the emission, the second its only argument. An empty result means that
    // no known application is in front, not that nothing was announced.
    std::optional<RunningApp> announced(qsizetype i) const {
        return activations.at(i).at(0).value<std::optional<RunningApp>>();
    }
};

TEST_F(FocusWorkspace, ABrowsersFocusReportIsAnnouncedAsAnActivation) {
    reports.report(FocusedBrowser{kChromium, 100});
    ASSERT_EQ(activations.size(), 1);
    EXPECT_EQ(announced(0), (RunningApp{100, kChromium}));
    EXPECT_EQ(workspace.frontmost(), (RunningApp{100, kChromium}));

    // The user goes to a Wayland terminal: the browser says it lost the focus.
    reports.report(std::nullopt);
    // Losing the focus is announced as well, with no application. Listeners would otherwise go on
    // believing that the browser is in front.
    ASSERT_EQ(activations.size(), 2);
    EXPECT_EQ(announced(1), std::nullopt);
    EXPECT_EQ(workspace.frontmost(), std::nullopt);
}

TEST_F(FocusWorkspace, WhileAnXWindowIsActiveReportsChangeNothing) {
    xWindowActive = true;
    x11.activate(RunningApp{300, QStringLiteral("xterm")});
    ASSERT_EQ(activations.size(), 1);
    EXPECT_EQ(announced(0), (RunningApp{300, QStringLiteral("xterm")}));

    reports.report(FocusedBrowser{kChromium, 100});
    // Still the one from xterm: the report is neither announced nor allowed to change frontmost().
    // It is remembered, though, as the end of this test shows.
    EXPECT_EQ(activations.size(), 1);
    EXPECT_EQ(workspace.frontmost(), (RunningApp{300, QStringLiteral("xterm")}));

    // The X window lets go (a native window took the focus): the browser's word decides.
    xWindowActive = false;
    // X11 itself announces no application here, yet 100 comes out. No new report is made, so the
    // answer comes from the one given while xterm was in front.
    x11.activate(std::nullopt);
    ASSERT_EQ(activations.size(), 2);
    EXPECT_EQ(announced(1), (RunningApp{100, kChromium}));
}

// Questions and actions go to the X11 workspace, and its sleep and wake signals come back through
// this one.
TEST_F(FocusWorkspace, HandsEverythingElseToTheX11Workspace) {
    x11.install(kChromium);
    EXPECT_TRUE(workspace.isInstalled(kChromium));
    EXPECT_FALSE(workspace.isInstalled(kBrave));
    EXPECT_TRUE(workspace.openUrl(QUrl(QStringLiteral("https://example.org/")), kChromium));
    ASSERT_EQ(x11.opened().size(), 1);
    EXPECT_EQ(x11.opened()[0].bundleID, kChromium);
    EXPECT_EQ(workspace.ownPid(), x11.ownPid());

    // The spies listen to the outer workspace while the signals are sent from the inner one. A
    // count of 1 shows that each is passed on, and not twice.
    QSignalSpy wakes(&workspace, &Workspace::didWake);
    QSignalSpy sleeps(&workspace, &Workspace::screensDidSleep);
    QSignalSpy backs(&workspace, &Workspace::screensDidWake);
    x11.emitDidWake();
    x11.emitScreensDidSleep();
    x11.emitScreensDidWake();
    EXPECT_EQ(wakes.size(), 1);
    EXPECT_EQ(sleeps.size(), 1);
    EXPECT_EQ(backs.size(), 1);
}

} // namespace
