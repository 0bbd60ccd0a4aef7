// The cat's panel as a real X11 window: a program of its own, with Qt on xcb, run by
// test_cat (CatPanelTest) against an Xvfb with openbox and, when there is one, xcompmgr.
// "Another program" is a plain window on a second X connection, as a browser would be.

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "cat/view/CatMouseView.h"
#include "cat/view/CatPanel.h"

#include "Waiting.h"
#include "XServerSession.h"

#include "FakeCatRenderer.h"
#include "FakeDesk.h"
#include "app/AppDelegate.h"
#include "app/DeskMenuBar.h"
#include "cat/CatController.h"
#include "guard/DeskCore.h"
#include "platform/linux/QtPointer.h"
#include "platform/linux/QtScreens.h"

#if __has_include(<QWebEngineView>)
#include "FakeIdleTime.h"
#include "FakePreferences.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "cat/CatController.h"
#include "cat/view/CatWebRenderer.h"
#include "cat/view/CatWebView.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/RandomSource.h"
#include "platform/linux/x11/X11PanelHints.h"
// Set when the Qt WebEngine header can be found. The two tests that load the real page are
// compiled under it, so a build without WebEngine still has the others.
#define BRISKO_HAS_WEBENGINE 1
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Lets the window manager and the compositor catch up when there is nothing to wait for.
void settle(int ms = 300) {
    // qWait keeps Qt's event loop turning. The panel lives in this same process, so a plain sleep
    // would freeze it and nothing would settle.
    QTest::qWait(ms);
}

// Both are opaque 0xAARRGGBB. Their red channels are 0x20 and 0xd0, 176 apart, so with the
// tolerance of near() no pixel can pass for both.
constexpr QRgb kBlue = 0xff2060c0;
constexpr QRgb kRed = 0xffd02020;

// Compares each channel by itself and ignores alpha. With the default of 24, a pixel near kBlue
// has red from 8 to 56, which leaves room for blending.
bool near(QRgb a, QRgb b, int tolerance = 24) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb c) {
    // The mask drops alpha and the padding keeps six digits, so 0xff2060c0 reads #2060c0 in a
    // failure message.
    return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
}

// The test's own X client: the "other program" and the eyes on the server.
class Desk {
public:
    // A null name means the server in DISPLAY. The result is null when it can't be reached; the
    // fixture checks that before it calls any other method, as none of them checks again.
    Desk() : display(XOpenDisplay(nullptr)) {}
    ~Desk() {
        if (display)
            XCloseDisplay(display);
    }

    // False creates the atom if nobody has named it yet, so comparing a window's states with it
    // works even before the window manager has used that name.
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    Window root() const { return DefaultRootWindow(display); }

    std::vector<unsigned long> longs(Window window, const char* property, Atom type) const {
        return windowLongs(display, window, atom(property), type);
    }

    // By convention a compositor owns this selection for screen 0 while it runs, so an owner is
    // the sign that translucent windows get blended.
    bool compositing() const { return XGetSelectionOwner(display, atom("_NET_WM_CM_S0")) != None; }
    Window activeWindow() const {
        const auto v = longs(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        // 0 stands for no active window, also when the window manager has not set the property
        // yet.
        return v.empty() ? 0 : v.front();
    }
    std::vector<unsigned long> stacking() const {
        // The window manager lists its windows here from bottom to top, so a higher index means
        // nearer the viewer.
        return longs(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    }
    int stackIndex(Window w) const {
        const auto list = stacking();
        const auto it = std::find(list.begin(), list.end(), w);
        // -1 means that the window manager doesn't list the window. openOtherProgram() relies on
        // this to see when a new window has been taken over.
        return it == list.end() ? -1 : int(it - list.begin());
    }
    bool hasState(Window w, const char* state) const {
        const auto states = longs(w, "_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), atom(state)) != states.end();
    }
    bool viewable(Window w) const {
        XWindowAttributes attributes{};
        // XSync sends what is queued and waits until the server has dealt with it, so the answer
        // below includes this client's own earlier requests.
        XSync(display, False);
        // IsViewable needs the window and all its ancestors to be mapped. A window whose frame the
        // window manager has unmapped therefore counts as hidden.
        return XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
    }
    // Where the window's top-left sits on the root window, and its size.
    QRect rootGeometry(Window w) const {
        XSync(display, False);
        Window child = 0;
        int x = 0;
        int y = 0;
        // A window manager may put the window inside a frame, and XGetGeometry then gives a
        // position relative to that frame. Translating the window's own 0,0 to the root gives the
        // true place, so only the size is used from the call below.
        XTranslateCoordinates(display, w, root(), 0, 0, &x, &y, &child);
        Window rootReturn = 0;
        int gx = 0;
        int gy = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        XGetGeometry(display, w, &rootReturn, &gx, &gy, &width, &height, &border, &depth);
        return QRect(x, y, int(width), int(height));
    }

    // A plain window of another client, in the given colour, made the active window.
    Window openOtherProgram(const QRect& where, QRgb colour) {
        // The server paints the background colour itself, so this window needs no drawing code and
        // no handling of expose events. The mask drops alpha to leave a plain RGB pixel.
        const Window w =
            XCreateSimpleWindow(display, root(), where.x(), where.y(), unsigned(where.width()),
                                unsigned(where.height()), 0, 0, colour & 0xffffff);
        XStoreName(display, w, "other program");
        XSizeHints hints{};
        // These flags say that the user chose the place and size, which asks the window manager to
        // keep them instead of placing the window by its own rule.
        hints.flags = USPosition | USSize;
        hints.x = where.x();
        hints.y = where.y();
        hints.width = where.width();
        hints.height = where.height();
        XSetWMNormalHints(display, w, &hints);
        // Without ButtonPressMask the server would not report clicks to this client, and
        // pressesOn() would count nothing.
        XSelectInput(display, w, ButtonPressMask | StructureNotifyMask);
        XMapWindow(display, w);
        XSync(display, False);
        // The order matters: a request to activate a window that is not managed yet can be lost,
        // so the window must be listed and on screen first.
        waitFor([&] { return stackIndex(w) >= 0 && viewable(w); });
        activate(w);
        waitFor([&] { return activeWindow() == w; });
        // Remembered so that closeOthers() can destroy it at the end of the test.
        m_others.push_back(w);
        return w;
    }
    // Asks the window manager through a message to the root window instead of setting the focus
    // directly, so its own idea of the active window changes too. The answer comes later; callers
    // wait on activeWindow().
    void activate(Window w) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        // 32 selects the data.l fields of the message.
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // as a pager would
        event.xclient.data.l[1] = CurrentTime;
        // The window manager listens on the root window with these substructure masks; with
        // another mask the message would not reach it.
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display, False);
    }
    // Button presses the other program received since the last call.
    int pressesOn(Window w) {
        // False keeps the queued events. True would throw away the very presses that are counted
        // next.
        XSync(display, False);
        int presses = 0;
        // XCheckWindowEvent takes each matching event off the queue and doesn't block when none is
        // left. A second call therefore starts from zero, and callers can poll until a press
        // arrives.
        XEvent event;
        while (XCheckWindowEvent(display, w, ButtonPressMask, &event))
            ++presses;
        return presses;
    }
    void closeOthers() {
        for (Window w : m_others)
            XDestroyWindow(display, w);
        m_others.clear();
        XSync(display, False);
    }

    // Null when no server could be reached.
    Display* display;

private:
    std::vector<Window> m_others;
};

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // False if the program can't be started, runs past 15 seconds, crashes or returns an error.
    // The GUI event loop stands still meanwhile, so what a click causes in the panel is seen only
    // in a later wait.
    return p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool xdotool(const QStringList& args) {
    return run(QStringLiteral("xdotool"), args);
}

QImage screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("BRISKO_PANEL_SHOTS", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // An old picture under the same name must go first, or a failed capture could be mistaken for
    // a new one.
    QFile::remove(path);
    // A null image tells the caller that there is no picture; isNull() must be checked before
    // pixels are read.
    if (!run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}))
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Stands in for the renderer's view: a red disc in the middle, nothing around it.
class Disc : public QWidget {
public:
    // Without this attribute Qt would give the widget an opaque background and the corners could
    // not show what lies beneath.
    Disc() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(kRed));
        // The disc is half as wide as the shorter side. In a 192 by 150 panel it is 75 across with
        // its corner at 59,38, so the panel's centre is red and the point 4,4 stays empty.
        const int d = std::min(width(), height()) / 2;
        p.drawEllipse(QRect(width() / 2 - d / 2, height() / 2 - d / 2, d, d));
    }
};

// Counts what the panel's mouse handlers report. GoogleTest makes a new fixture for each test, so
// they start at zero.
struct Gestures {
    int downs = 0;
    int drags = 0;
    int ups = 0;
    int rights = 0;
    // Where the panel saw the pointer at the latest drag, in y-up points.
    Point lastDrag;
};

class CatPanelX11 : public ::testing::Test {
protected:
    // One connection and one wait for the window manager serve the whole suite; the panel and the
    // fakes are made anew for each test.
    static void SetUpTestSuite() {
        s_desk = new Desk;
        if (!s_desk->display)
            return;
        // openbox names itself on the root window before it manages anything.
        s_wmReady = waitFor(
            [] {
                return !s_desk->longs(s_desk->root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                            .empty();
            },
            10000);
    }
    static void TearDownTestSuite() {
        delete s_desk;
        s_desk = nullptr;
    }

    void SetUp() override {
        // A skip here leaves out the test body, but TearDown() still runs. It must therefore cope
        // with a panel that was never made and a display that is null.
        if (!s_desk->display)
            GTEST_SKIP() << "no X display";
        if (!s_wmReady)
            GTEST_SKIP() << "no window manager on the display";
        // Qt and X count y down from the top, the panel counts up from the bottom. This height
        // turns one into the other.
        screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        // The panel gets the fixture's scheduler, workspace and hints, which are declared before
        // it and so outlive it.
        panel = std::make_unique<CatPanel>(scheduler, &workspace, &windowManagerHints);
        CatMouseHandlers handlers;
        handlers.onDown = [this] { ++gestures.downs; };
        handlers.onDrag = [this] {
            ++gestures.drags;
            gestures.lastDrag = panel->mouseLocation();
        };
        handlers.onUp = [this] { ++gestures.ups; };
        handlers.onRightClick = [this] { ++gestures.rights; };
        panel->setMouseHandlers(handlers);
    }
    void TearDown() override {
        // The panel goes first, while the counters its handlers write to are still there.
        panel.reset();
        if (s_desk && s_desk->display)
            s_desk->closeOthers();
        // Gives the window manager time to drop the closed windows, so the next test doesn't start
        // in the middle of a change of focus or stacking.
        settle(100);
    }

    // Qt makes a new X window at the next show after a change of the stacking hint, and
    // QWidget::winId() keeps the old id: the window's own is the one on the screen.
    Window panelWindow() const { return Window(panel->windowHandle()->winId()); }

    // Shows the panel at a y-up frame and waits until the window manager has it on screen.
    void show(const Rect& frame) {
        // The frame is set before showing, so the window comes up in its place instead of jumping
        // there.
        panel->setFrame(frame);
        panel->orderFrontWithoutActivating();
        // Both views must agree: the server has mapped the window and the panel knows that it can
        // be seen. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(waitFor([&] {
            return s_desk->viewable(panelWindow()) && panel->occlusionVisible();
        })) << "the panel never came up";
        settle();
    }

    // The y-up frame as the X server places it.
    QRect expectedOnRoot(const Rect& frame) const {
        // The top edge is the screen height less the frame's upper edge. On a screen 800 high, the
        // frame {200, 300, 192, 150} reaches up to 450 and so has its top at 350.
        return QRect(int(frame.x), screenHeight - int(frame.y + frame.height), int(frame.width),
                     int(frame.height));
    }

    void clickAt(QPoint p, int button = 1) {
        // The click goes through the server to whatever window takes the mouse at that point, so
        // it also shows whether the panel lets clicks through. Button 1 is left, 3 is right.
        ASSERT_TRUE(
            xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                     QStringLiteral("click"), QString::number(button)}));
    }

    static Desk* s_desk;
    static bool s_wmReady;

    int screenHeight = 0;
    FakeClock clock;
    // Takes the clock declared above it, so the order of these two members matters.
    FakeScheduler scheduler{clock};
    FakeWorkspace workspace;
    X11WindowManagerHints windowManagerHints;
    std::unique_ptr<CatPanel> panel;
    Gestures gestures;
};

Desk* CatPanelX11::s_desk = nullptr;
bool CatPanelX11::s_wmReady = false;

TEST_F(CatPanelX11, ShowingThePanelLeavesTheOtherProgramActive) {
    const Window other = s_desk->openOtherProgram({50, 50, 700, 600}, kBlue);
    // Asserted first, because the later comparisons would show nothing if the other program had
    // not been active to begin with.
    ASSERT_EQ(s_desk->activeWindow(), other) << "openbox did not activate the other program";
    panel->setLevel(CatLevel::status);
    show({200, 300, 192, 150});
    EXPECT_EQ(s_desk->activeWindow(), other);
    // This is Qt's side of the same question: none of this process's windows believes that it has
    // the focus.
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    // A click on the cat acts at once and still takes nothing from the other program.
    panel->setIgnoresMouse(false);
    // Letting the mouse in leaves no sign on the server that the test watches for, so it waits a
    // fixed time before the click.
    settle(100);
    const QRect onRoot = s_desk->rootGeometry(panelWindow());
    clickAt(onRoot.center());
    ASSERT_TRUE(waitFor([&] { return gestures.ups == 1; }));
    EXPECT_EQ(gestures.downs, 1);
    // A takeover could come after the click was handled. The pause gives it time to happen before
    // the check.
    settle();
    EXPECT_EQ(s_desk->activeWindow(), other);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    // Shown again after hiding, still without taking over.
    panel->orderOut();
    ASSERT_TRUE(waitFor([&] { return !s_desk->viewable(panelWindow()); }));
    panel->orderFrontWithoutActivating();
    ASSERT_TRUE(waitFor([&] { return s_desk->viewable(panelWindow()); }));
    settle();
    EXPECT_EQ(s_desk->activeWindow(), other);
}

// Checks moving and resizing against the server's own answer, so a mistake in turning y over can't
// cancel itself out inside the panel.
TEST_F(CatPanelX11, PanelSitsAtTheYUpFrameItIsGiven) {
    const Rect first{300, 200, 192, 150};
    show(first);
    EXPECT_TRUE(
        waitFor([&] { return s_desk->rootGeometry(panelWindow()) == expectedOnRoot(first); }));

    panel->setOrigin({40, 500});
    const Rect moved{40, 500, 192, 150};
    // Polled, because the window manager carries out a move some time after it was asked.
    EXPECT_TRUE(waitFor([&] {
        return s_desk->rootGeometry(panelWindow()) == expectedOnRoot(moved);
    })) << "at "
        << s_desk->rootGeometry(panelWindow()).x() << ","
        << s_desk->rootGeometry(panelWindow()).y();

    const Rect bigger{600, 100, 410, 320};
    panel->setFrame(bigger);
    EXPECT_TRUE(
        waitFor([&] { return s_desk->rootGeometry(panelWindow()) == expectedOnRoot(bigger); }));
    // Asked back from the panel, the frame must be the y-up one it was given, not the converted
    // one.
    EXPECT_EQ(panel->frame(), bigger);

    // The pointer comes back in the same coordinates.
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("150")}));
    EXPECT_TRUE(waitFor([&] {
        return panel->mouseLocation() == Point{100, double(screenHeight - 150)};
    }));
}

TEST_F(CatPanelX11, PassThroughTogglesWithoutHidingThePanel) {
    const Window other = s_desk->openOtherProgram({50, 50, 700, 600}, kBlue);
    panel->setLevel(CatLevel::status);
    show({200, 300, 192, 150});
    const WId id = panel->winId();
    const QPoint centre = s_desk->rootGeometry(panelWindow()).center();
    // Throws away presses that may have come earlier, so the counts below start from zero.
    s_desk->pressesOn(other);

    // It starts blind to the mouse: the click lands on the program below.
    EXPECT_TRUE(panel->ignoresMouse());
    clickAt(centre);
    EXPECT_TRUE(waitFor([&] { return s_desk->pressesOn(other) == 1; }));
    EXPECT_EQ(gestures.downs, 0);

    panel->setIgnoresMouse(false);
    settle(100);
    EXPECT_TRUE(s_desk->viewable(panelWindow()));
    clickAt(centre);
    EXPECT_TRUE(waitFor([&] { return gestures.downs == 1 && gestures.ups == 1; }));
    // The panel has had the click by now. Zero here shows that the other program didn't get it as
    // well.
    EXPECT_EQ(s_desk->pressesOn(other), 0);

    panel->setIgnoresMouse(true);
    settle(100);
    EXPECT_TRUE(s_desk->viewable(panelWindow()));
    clickAt(centre);
    EXPECT_TRUE(waitFor([&] { return s_desk->pressesOn(other) == 1; }));
    // Still the one press from before: the click that reached the other program was not also
    // counted by the panel.
    EXPECT_EQ(gestures.downs, 1);

    // A panel grown while it takes the mouse takes it over the whole of its new size.
    panel->setIgnoresMouse(false);
    panel->setFrame({200, 300, 410, 320});
    settle();
    const QRect grown = s_desk->rootGeometry(panelWindow());
    // This point is 399,309 inside the 410 by 320 window, well outside the old 192 by 150. It
    // fails if the area that takes the mouse stayed at the old size.
    clickAt(grown.bottomRight() - QPoint(10, 10));
    EXPECT_TRUE(waitFor([&] { return gestures.downs == 2; }));
    EXPECT_EQ(s_desk->pressesOn(other), 0);

    EXPECT_EQ(panel->winId(), id) << "the window was made anew";
    EXPECT_TRUE(s_desk->viewable(panelWindow()));
    EXPECT_EQ(s_desk->activeWindow(), other);
}

TEST_F(CatPanelX11, LevelChangesWithoutHidingThePanel) {
    const Window other = s_desk->openOtherProgram({50, 50, 700, 600}, kBlue);
    // One of our own plain windows too: the panel goes under it as under anyone's.
    QWidget ownWindow;
    // Keeps the test's own window from asking for the focus as it appears.
    ownWindow.setAttribute(Qt::WA_ShowWithoutActivating);
    ownWindow.setGeometry(500, 200, 300, 300);
    ownWindow.show();
    ASSERT_TRUE(waitFor([&] { return s_desk->stackIndex(Window(ownWindow.winId())) >= 0; }));
    // Mapping the second window may have changed the active one, so the other program is made
    // active again before the panel is looked at.
    s_desk->activate(other);
    ASSERT_TRUE(waitFor([&] { return s_desk->activeWindow() == other; }));

    panel->setLevel(CatLevel::aboveDesktop);
    show({200, 300, 192, 150});
    const WId id = panel->winId();
    const Window own = Window(ownWindow.winId());
    // State and order are both checked: the state shows what was asked of the window manager, the
    // stack index what it did.
    EXPECT_TRUE(waitFor([&] {
        return s_desk->hasState(panelWindow(), "_NET_WM_STATE_BELOW") &&
               s_desk->stackIndex(panelWindow()) < s_desk->stackIndex(other) &&
               s_desk->stackIndex(panelWindow()) < s_desk->stackIndex(own);
    }));

    panel->setLevel(CatLevel::status);
    EXPECT_TRUE(waitFor([&] {
        return s_desk->hasState(panelWindow(), "_NET_WM_STATE_ABOVE") &&
               s_desk->stackIndex(panelWindow()) > s_desk->stackIndex(other) &&
               s_desk->stackIndex(panelWindow()) > s_desk->stackIndex(own);
    }));
    // The two states contradict each other, so the old one must be gone and not just be joined by
    // the new one.
    EXPECT_FALSE(s_desk->hasState(panelWindow(), "_NET_WM_STATE_BELOW"));
    EXPECT_TRUE(s_desk->viewable(panelWindow()));

    panel->setLevel(CatLevel::aboveDesktop);
    EXPECT_TRUE(waitFor([&] {
        return s_desk->hasState(panelWindow(), "_NET_WM_STATE_BELOW") &&
               s_desk->stackIndex(panelWindow()) < s_desk->stackIndex(other);
    }));
    EXPECT_TRUE(s_desk->viewable(panelWindow()));
    EXPECT_EQ(panel->winId(), id) << "the window was made anew";
    EXPECT_EQ(s_desk->activeWindow(), other);
}

TEST_F(CatPanelX11, PanelIsOnEveryDesktopAndOutOfTheTaskbar) {
    show({200, 300, 192, 150});
    const auto check = [&] {
        // The value 0xFFFFFFFF means all desktops. In a 64-bit long it can arrive as
        // 0xFFFFFFFFFFFFFFFF, and the mask makes both forms equal.
        const auto desktop = s_desk->longs(panelWindow(), "_NET_WM_DESKTOP", XA_CARDINAL);
        // Xlib hands 32-bit items back in longs, sign-extended.
        return !desktop.empty() && (desktop.front() & 0xFFFFFFFFul) == 0xFFFFFFFFul &&
               s_desk->hasState(panelWindow(), "_NET_WM_STATE_SKIP_TASKBAR") &&
               s_desk->hasState(panelWindow(), "_NET_WM_STATE_SKIP_PAGER");
    };
    EXPECT_TRUE(waitFor(check));

    // The window manager forgets a window's states when it goes; they come back with it.
    panel->orderOut();
    ASSERT_TRUE(waitFor([&] { return !s_desk->viewable(panelWindow()); }));
    panel->orderFrontWithoutActivating();
    ASSERT_TRUE(waitFor([&] { return s_desk->viewable(panelWindow()); }));
    EXPECT_TRUE(waitFor(check));

    // Elevated and back: the same desktop hints.
    panel->setCollectionBehavior(CatCollection::elevated);
    panel->setCollectionBehavior(CatCollection::resting);
    settle();
    // Checked once after the pause, without polling: the hints have to be there when things are
    // quiet.
    EXPECT_TRUE(check());
}

// What the cat's life does to its panel: levels change for chases and the always-on-top
// setting, the cat is hidden and shown. Every step must leave it on every desktop and out of
// the taskbar, also where Qt has made a new X window for it.
TEST_F(CatPanelX11, DesktopHintsSurviveEveryLevelChangeAndEveryHideAndShow) {
    struct Step {
        const char* what;
        std::function<void(CatPanel&)> act;
    };
    // Waits until the server has really unmapped the window, so that the next step acts on a
    // hidden panel and not on one that is just going.
    const auto hide = [&](CatPanel& p) {
        p.orderOut();
        ASSERT_TRUE(waitFor([&] { return !s_desk->viewable(panelWindow()); }));
    };
    const auto showAgain = [&](CatPanel& p) {
        p.orderFrontWithoutActivating();
        ASSERT_TRUE(waitFor([&] { return s_desk->viewable(panelWindow()); }));
    };
    // The order is part of the test, as each step starts from the state the last one left. Levels
    // change both on screen and while hidden, because a change made while hidden takes effect at
    // the next show.
    const std::vector<Step> steps = {
        {"on top", [](CatPanel& p) { p.setLevel(CatLevel::status); }},
        {"back down", [](CatPanel& p) { p.setLevel(CatLevel::aboveDesktop); }},
        {"hidden", hide},
        {"shown", showAgain},
        {"a chase",
         [](CatPanel& p) {
             p.setLevel(CatLevel::status);
             p.setCollectionBehavior(CatCollection::elevated);
         }},
        {"the chase over",
         [](CatPanel& p) {
             p.setLevel(CatLevel::aboveDesktop);
             p.setCollectionBehavior(CatCollection::resting);
         }},
        {"hidden after the chase", hide},
        {"on top while hidden", [](CatPanel& p) { p.setLevel(CatLevel::status); }},
        {"shown on top", showAgain},
        {"hidden on top", hide},
        {"down while hidden", [](CatPanel& p) { p.setLevel(CatLevel::aboveDesktop); }},
        {"shown below", showAgain},
    };
    const auto hinted = [&] {
        const auto desktop = s_desk->longs(panelWindow(), "_NET_WM_DESKTOP", XA_CARDINAL);
        return !desktop.empty() && (desktop.front() & 0xFFFFFFFFul) == 0xFFFFFFFFul &&
               s_desk->hasState(panelWindow(), "_NET_WM_STATE_SKIP_TASKBAR") &&
               s_desk->hasState(panelWindow(), "_NET_WM_STATE_SKIP_PAGER");
    };

    panel->setLevel(CatLevel::aboveDesktop);
    show({200, 300, 192, 150});
    ASSERT_TRUE(waitFor(hinted));
    for (const Step& step : steps) {
        // Names the step in any failure below, including those inside the helper lambdas.
        SCOPED_TRACE(step.what);
        step.act(*panel);
        settle();
        // A hidden window is passed over, since the window manager drops its states. showAgain has
        // already asserted that the window is back, so the shown steps can't slip through here.
        if (s_desk->viewable(panelWindow())) {
            EXPECT_TRUE(waitFor(hinted));
        }
    }
}

TEST_F(CatPanelX11, OcclusionFollowsShowingAndHiding) {
    int told = 0;
    panel->setOcclusionHandler([&] { ++told; });
    EXPECT_FALSE(panel->occlusionVisible());
    show({200, 300, 192, 150});
    EXPECT_TRUE(panel->occlusionVisible());
    // At least one, because showing a window may bring more than one change of visibility.
    EXPECT_GE(told, 1);

    // Taken once the panel is up, so the notice counted below comes from hiding.
    const int before = told;
    panel->orderOut();
    EXPECT_TRUE(waitFor([&] { return !panel->occlusionVisible(); }));
    EXPECT_GT(told, before);
}

TEST_F(CatPanelX11, DragAndRightButtonArriveFromTheRealPointer) {
    const Window other = s_desk->openOtherProgram({50, 50, 700, 600}, kBlue);
    panel->setLevel(CatLevel::status);
    show({200, 300, 192, 150});
    panel->setIgnoresMouse(false);
    settle(100);
    const QPoint c = s_desk->rootGeometry(panelWindow()).center();

    // Press, move and release are separate runs of xdotool, so that the button stays down while
    // the pointer moves.
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return gestures.downs == 1; }));
    ASSERT_TRUE(xdotool(
        {QStringLiteral("mousemove"), QString::number(c.x() + 30), QString::number(c.y() + 10)}));
    // The number of move events for one jump is not fixed, so any count from one up will do.
    EXPECT_TRUE(waitFor([&] { return gestures.drags >= 1; }));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return gestures.ups == 1; }));
    // The handlers read the pointer in y-up points.
    EXPECT_EQ(gestures.lastDrag, (Point{double(c.x() + 30), double(screenHeight - (c.y() + 10))}));

    clickAt(c, 3);
    EXPECT_TRUE(waitFor([&] { return gestures.rights == 1; }));
    EXPECT_EQ(gestures.downs, 1) << "the right button is no left press";

    // The menu opens at the pointer, holds the guard's poll back and goes when it closes.
    QPointer<QMenu> menu = new QMenu;
    menu->addAction(QStringLiteral("Settings…"));
    // The test doesn't delete the menu. The QPointer turns null when somebody else does, which is
    // what the wait after Escape looks for.
    panel->popUpMenu(menu);
    ASSERT_TRUE(waitFor([&] { return menu && menu->isVisible(); }));
    EXPECT_TRUE(scheduler.inModal());
    // A menu may open a little off the pointer, so a corner less than 4 pixels away counts as
    // well.
    EXPECT_TRUE(menu->geometry().contains(QCursor::pos()) ||
                (menu->geometry().topLeft() - QCursor::pos()).manhattanLength() < 4);
    settle(500);
    const QImage withMenu = screenshot(QStringLiteral("panel-menu"));
    const QRect m = menu->geometry();
    // The colour is judged only when there is a picture and a compositor; the other checks on the
    // menu run in any case.
    if (!withMenu.isNull() && !qEnvironmentVariableIsEmpty("BRISKO_TEST_COMPOSITOR")) {
        EXPECT_FALSE(near(withMenu.pixel(m.center()), kBlue)) << "no menu to be seen";
    }
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitFor([&] { return menu.isNull(); }));
    // The modal state must end with the menu, or the polling it holds back would stay stopped.
    EXPECT_FALSE(scheduler.inModal());
    settle();
    EXPECT_EQ(s_desk->activeWindow(), other);
}

TEST_F(CatPanelX11, PanelIsSeeThroughOverAnotherProgram) {
    if (qEnvironmentVariableIsEmpty("BRISKO_TEST_COMPOSITOR"))
        GTEST_SKIP() << "no compositor: an X window cannot be see-through without one";
    ASSERT_TRUE(waitFor([] { return s_desk->compositing(); })) << "xcompmgr never took over";
    s_desk->openOtherProgram({50, 50, 700, 600}, kBlue);
    // The test keeps ownership of the disc, which goes at the end of the body, before the fixture
    // drops the panel.
    auto disc = std::make_unique<Disc>();
    panel->setCatView(disc.get());
    panel->setLevel(CatLevel::status);
    show({200, 300, 192, 150});
    settle(500);

    const QImage shot = screenshot(QStringLiteral("panel-translucent"));
    ASSERT_FALSE(shot.isNull()) << "import gave no picture";
    const QRect r = s_desk->rootGeometry(panelWindow());
    // Four pixels in from the corner lies outside the disc, so the other program's blue must show
    // through; the centre lies inside it.
    const QRgb corner = shot.pixel(r.topLeft() + QPoint(4, 4));
    const QRgb middle = shot.pixel(r.center());
    EXPECT_TRUE(near(corner, kBlue)) << "corner " << describe(corner).toStdString();
    EXPECT_TRUE(near(middle, kRed)) << "middle " << describe(middle).toStdString();
}

#ifdef BRISKO_HAS_WEBENGINE
TEST_F(CatPanelX11, RealCatShowsOverAnotherProgramAndLeavesTheRestSeeThrough) {
    if (qEnvironmentVariableIsEmpty("BRISKO_TEST_COMPOSITOR"))
        GTEST_SKIP() << "no compositor";
    ASSERT_TRUE(waitFor([] { return s_desk->compositing(); })) << "xcompmgr never took over";
    if (!QFile::exists(QStringLiteral(":/desk-renderer.html")))
        GTEST_SKIP() << "the renderer page is not built in";
    const Window other = s_desk->openOtherProgram({50, 50, 700, 600}, kBlue);
    CatWebView web;
    bool boxed = false;
    web.onBox = [&](const QRectF&) { boxed = true; };
    panel->setCatView(web.webView());
    web.configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    web.play(QStringLiteral("idle"), 1, true);
    panel->setLevel(CatLevel::status);
    show({200, 300, 410, 320});
    // Two signs are needed: the page has loaded, and it has reported a box for the cat. The limit
    // is long because the web engine starts up here.
    ASSERT_TRUE(waitFor([&] { return web.isReady() && boxed; }, 30000)) << "the page never drew";
    settle(1500);

    const QImage shot = screenshot(QStringLiteral("panel-cat"));
    ASSERT_FALSE(shot.isNull());
    const QRect r = s_desk->rootGeometry(panelWindow());
    const QRgb corner = shot.pixel(r.topLeft() + QPoint(4, 4));
    EXPECT_TRUE(near(corner, kBlue)) << "corner " << describe(corner).toStdString();
    int notBlue = 0;
    // Every second pixel both ways makes 205 by 160, or 32800 samples. More than 200 that are not
    // blue means that something was drawn; which picture it is doesn't matter.
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            notBlue += near(shot.pixel(x, y), kBlue) ? 0 : 1;
    EXPECT_GT(notBlue, 200) << "no cat to be seen";
    EXPECT_EQ(s_desk->activeWindow(), other);

    // The page's view sees no mouse: a press over the cat reaches the mouse view.
    panel->setIgnoresMouse(false);
    settle(100);
    clickAt(r.center());
    EXPECT_TRUE(waitFor([&] { return gestures.downs == 1 && gestures.ups == 1; }));
    // Over the cat the hand is open, whatever the page would show.
    EXPECT_EQ(panel->windowHandle()->cursor().shape(), Qt::OpenHandCursor);
    // The web view is a local and goes before the fixture's panel, so it is taken out of the panel
    // first.
    panel->setCatView(nullptr);
}

// Draws the middle of every range.
class MiddleRandom : public RandomSource {
public:
    // A fixed draw makes the cat's choices the same on each run, so the test can name its home to
    // the pixel.
    double unit() override { return 0.5; }
};

TEST_F(CatPanelX11, CatWalksInToItsHomeAndTakesAClick) {
    if (qEnvironmentVariableIsEmpty("BRISKO_TEST_COMPOSITOR"))
        GTEST_SKIP() << "no compositor";
    if (!QFile::exists(QStringLiteral(":/desk-renderer.html")))
        GTEST_SKIP() << "the renderer page is not built in";
    ASSERT_TRUE(waitFor([] { return s_desk->compositing(); })) << "xcompmgr never took over";
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    // Spans the columns from width-700 to width-50 near the bottom, so the cat's home at width-230
    // lies in front of it and the panel's upper left corner has blue behind it.
    const Window other =
        s_desk->openOtherProgram({width - 700, screenHeight - 500, 650, 450}, kBlue);

    FakePreferences prefs;
    DeskSettings settings(prefs);
    DeskStats stats(prefs, clock);
    FakeScreens screens;
    // The fake screen has the real one's size, so positions worked out from it can be compared
    // with what the server reports.
    screens.add({0, 0, double(width), double(screenHeight)});
    FakeWindowList windows;
    ScreenGeometry geometry(screens, windows);
    FakeIdleTime idle;
    MiddleRandom random;
    auto web = std::make_unique<CatWebView>();
    // The view is moved into the renderer below. This pointer still reaches it for as long as the
    // cat lives.
    CatWebView* bridge = web.get();
    // The panel of the fixture goes to the cat.
    CatPanel* stage = panel.get();
    // The view goes into the panel before both are handed over. After the move the fixture's own
    // panel is null and its TearDown() has nothing left to drop.
    stage->setCatView(web->webView());
    auto cat = std::make_unique<CatController>(
        CatController::Services{settings, stats, clock, scheduler, random, geometry, screens,
                                workspace, idle, [] { return false; }},
        std::move(panel), std::make_unique<CatWebRenderer>(std::move(web)));
    ASSERT_TRUE(waitFor([&] { return bridge->isReady(); }, 30000)) << "the page never came up";

    // Frames at 60 a second, on the fake clock, with the desktop keeping up.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Each turn is a sixtieth of a second to the cat and at least 5 ms to the desktop.
            // frames(60) is thus one second of walking in about a third of a second of real time.
            scheduler.advance(1.0 / 60);
            QTest::qWait(5);
        }
    };
    frames(60);
    screenshot(QStringLiteral("cat-walking-in"));
    // With the 60 before, the cat has had 180 frames, or three seconds, to reach its home.
    frames(120);
    const Point home{double(width - 230), 26};
    // A walk ends exactly on its point.
    ASSERT_EQ(cat->anchor(), home) << "still walking";
    settle(1000);
    const QImage shot = screenshot(QStringLiteral("cat-at-home"));
    const QRect r = s_desk->rootGeometry(Window(stage->winId()));
    // The panel is centred on the anchor and starts 9 below it. From x width-230 less 96 comes
    // width-326; from y 26 less 9 comes 17, and with the height of 150 the top is 167 above the
    // screen's bottom.
    EXPECT_TRUE(waitFor([&] {
        return s_desk->rootGeometry(Window(stage->winId())) ==
               QRect(width - 326, screenHeight - 167, 192, 150);
    }));
    ASSERT_FALSE(shot.isNull());
    int notBlue = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            notBlue += near(shot.pixel(x, y), kBlue) ? 0 : 1;
    EXPECT_GT(notBlue, 100) << "no cat at home";
    EXPECT_TRUE(near(shot.pixel(r.topLeft() + QPoint(3, 3)), kBlue));
    EXPECT_EQ(s_desk->activeWindow(), other);

    // The pointer over the cat lets the mouse in at the next frame; a click makes it happy.
    const QPoint onCat(int(home.x), screenHeight - int(home.y) - 50);
    ASSERT_TRUE(xdotool(
        {QStringLiteral("mousemove"), QString::number(onCat.x()), QString::number(onCat.y())}));
    // The pointer must have arrived in the panel's coordinates before the frames run, or the cat
    // would look at the old place.
    ASSERT_TRUE(waitFor([&] { return stage->mouseLocation() == Point{home.x, home.y + 50}; }));
    // The cat notices the pointer only as fake time moves on, so it needs some frames before it
    // takes the mouse.
    frames(6);
    ASSERT_FALSE(stage->ignoresMouse());
    // This pause is real time, for the server to take up the change before a real click comes.
    settle(200);
    clickAt(onCat);
    EXPECT_TRUE(waitFor([&] { return cat->activity() == CatController::Activity::celebrating; }));
    EXPECT_EQ(s_desk->activeWindow(), other);
    // Takes the panel and the web view with it, so stage and bridge must not be used after this.
    cat.reset();
}
#endif

// The program's own right-button menu on the cat, as the launch wires it: a real right click
// on the cat's panel shows the status item's menu, filled, and its items work.
TEST_F(CatPanelX11, ARightClickOnTheCatShowsTheProgramsMenu) {
    // The launch below builds a panel of its own, so the fixture's one makes way.
    panel.reset();
    FakePlatform fakes;
    QtScreens screens;
    QtPointer pointer;
    PlatformServices services = fakes.services();
    // Screens and pointer are the real ones, because a real click has to meet the cat; time and
    // the rest stay fake.
    services.screens = &screens;
    services.pointer = &pointer;
    DeskCore core(services);
    CatPanel* stage = nullptr;
    AppDelegate::Services delegateServices = AppDelegate::Services::from(core);
    // Set before the delegate is built from these services. It captures locals by reference, so
    // they are declared before the delegate and outlive it.
    delegateServices.makeCat = [&] {
        auto catPanel =
            std::make_unique<CatPanel>(fakes.scheduler, &fakes.workspace, &windowManagerHints);
        stage = catPanel.get();
        const PlatformServices& p = core.platform();
        // The fake renderer draws no page, so this test needs neither WebEngine nor a compositor.
        return std::make_unique<CatController>(
            CatController::Services{core.settings(), core.stats(), *p.clock, *p.scheduler,
                                    *p.random, core.geometry(), *p.screens, *p.workspace, *p.idle,
                                    [] { return false; }},
            std::move(catPanel), std::make_unique<FakeCatRenderer>());
    };
    AppDelegate delegate(delegateServices);
    QStringList settingsOpened;
    delegate.openSettings = [&](std::optional<QString> pane) {
        // A request without a pane is written as "-", which tells it apart from no request at all.
        settingsOpened << pane.value_or(QStringLiteral("-"));
    };
    DeskMenuBar menuBar(delegate, core);
    delegate.applicationDidFinishLaunching();
    CatController* cat = delegate.cat();
    // Both must be set: the delegate has a cat, and it came from the makeCat above, which is what
    // fills in stage.
    ASSERT_TRUE(cat && stage);

    // The cat walks in to its home, on the fake clock at 60 frames a second.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            fakes.scheduler.advance(1.0 / 60);
            QTest::qWait(2);
        }
    };
    frames(240);
    ASSERT_TRUE(waitFor([&] { return s_desk->viewable(Window(stage->windowHandle()->winId())); }));
    // Over the cat's middle the panel takes the mouse at the next frames.
    const QRect r = s_desk->rootGeometry(Window(stage->windowHandle()->winId()));
    // A third of the height up from the bottom. In a panel 150 high that is 50 pixels above its
    // lower edge.
    const QPoint onCat(r.center().x(), r.bottom() - r.height() / 3);
    ASSERT_TRUE(xdotool(
        {QStringLiteral("mousemove"), QString::number(onCat.x()), QString::number(onCat.y())}));
    ASSERT_TRUE(waitFor([&] {
        // Fake time stands still unless it is moved, so the wait itself has to run the frames.
        frames(2);
        return !stage->ignoresMouse();
    })) << "the cat never took the mouse";
    clickAt(onCat, 3);

    QMenu* shown = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The test has no handle on the program's menu, so it looks for a visible one among the
        // top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                shown = m;
        return shown != nullptr;
    })) << "no menu came up";
    QStringList titles;
    for (QAction* a : shown->actions())
        titles << a->text();
    // Separators have no text and show up as the empty entries.
    EXPECT_EQ(titles, (QStringList{"Nori is guarding", "", "Start focus", "Change cat", "",
                                   "Settings…", "Quit Brisko"}));
    settle(300);
    screenshot(QStringLiteral("cat-menu"));
    // The current cat carries its mark in "Change cat".
    for (QAction* a : shown->actions())
        if (a->text() == QStringLiteral("Change cat") && a->menu()) {
            QStringList checked;
            for (QAction* c : a->menu()->actions())
                if (c->isChecked())
                    checked << c->text();
            // Comparing the whole list also catches a second cat that is marked by mistake.
            EXPECT_EQ(checked, QStringList{"Nori"});
        }
    // From the bottom: "Quit Brisko", then "Settings…".
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"),
                         QStringLiteral("Return")}));
    EXPECT_TRUE(waitFor([&] {
        // Work that the choice puts on the fake scheduler runs only when told to, so each turn of
        // the wait runs what is pending.
        fakes.scheduler.runPending();
        return !settingsOpened.isEmpty();
    })) << "Settings… did nothing";
    // One entry: the settings were asked for once, and without a particular pane.
    EXPECT_EQ(settingsOpened, QStringList{"-"});
    delegate.applicationWillTerminate();
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this when the application object is built, so it must come first. It also overrides
    // a platform set in the environment, such as offscreen.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt WebEngine needs shared contexts, and the attribute has to be set before the application
    // exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The tests hide and close windows all the time. Without this, closing the last one could tell
    // the application to quit in the middle of the suite.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code that the calling test sees. Skipped tests don't count as
    // failures.
    return RUN_ALL_TESTS();
}
