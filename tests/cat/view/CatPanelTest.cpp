// The cat's panel and its mouse view. Offscreen for what Qt alone decides; on an X server
// of the test's own (Xvfb, openbox, xcompmgr) for what the window manager and the compositor
// make of the window, through the program tests/catpanel builds.

#include "cat/view/CatPanel.h"
#include "cat/CatFixture.h"
#include "cat/view/CatMouseView.h"

#include "ChecksRun.h"
#include "XServerSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Checks the cat's window from the mouse view outwards: events sent by hand, then the panel shown
// offscreen, then a CatController that owns the panel. The last test starts an X server and runs a
// separate program on it. The cat's points are y-up from the bottom of the primary screen, Qt's
// are y-down from its top, and this height converts between them. Fakes supply time, modal state
// and screen sleep, while cursors and popups are Qt's own and shared by the whole process, so
// tests must leave none behind.
int primaryHeight() {
    return QGuiApplication::primaryScreen()->geometry().height();
}

// Hands the event straight to the target, past Qt's hit test and the window's input flags, and
// returns once it is handled. `button` is the one that changed and `buttons` are those held
// afterwards, so a move carries NoButton and a release no longer lists its button.
void send(QWidget& target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
          QPoint at = {10, 10}) {
    QMouseEvent event(type, QPointF(at), target.mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

// Tables fill this in the order down, drag, up, right, so {1, 0, 1, 0} is a press and a release.
// The defaulted comparison covers all four, so an unexpected extra callback fails a test as surely
// as a missing one.
struct Counts {
    int down = 0;
    int drag = 0;
    int up = 0;
    int right = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// The callbacks keep a reference to `c`, so it has to stay alive as long as the view may still get
// mouse events.
void count(CatMouseView& view, Counts& c) {
    view.onDown = [&c](QMouseEvent*) { ++c.down; };
    view.onDrag = [&c](QMouseEvent*) { ++c.drag; };
    view.onUp = [&c](QMouseEvent*) { ++c.up; };
    view.onRightClick = [&c](QMouseEvent*) { ++c.right; };
}

// --- The mouse view

struct MouseCase {
    const char* scenario;
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Counts expected;
};

// GoogleTest finds this by overload and prints the scenario for a failing parameter instead of the
// raw bytes of the struct.
void PrintTo(const MouseCase& c, std::ostream* os) {
    *os << c.scenario;
}

class MouseViewEvents : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseViewEvents, ReachTheirCallback) {
    const MouseCase& c = GetParam();
    CatMouseView view;
    Counts got;
    count(view, got);
    send(view, c.type, c.button, c.buttons);
    EXPECT_EQ(got, c.expected) << c.scenario;
}

// Qt sends a double click event in place of the second press, so it has to count as a press, or a
// quick second click would have a release without a down. The right button reports on its press
// and stays silent on release, and a move counts as a drag only while the left button is held.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseViewEvents,
    ::testing::Values(
        MouseCase{
            "left press", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {1, 0, 0, 0}},
        MouseCase{"second press of a double click",
                  QEvent::MouseButtonDblClick,
                  Qt::LeftButton,
                  Qt::LeftButton,
                  {1, 0, 0, 0}},
        MouseCase{"move with the left button down",
                  QEvent::MouseMove,
                  Qt::NoButton,
                  Qt::LeftButton,
                  {0, 1, 0, 0}},
        MouseCase{
            "move with no button", QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {0, 0, 0, 0}},
        MouseCase{"move with the right button down",
                  QEvent::MouseMove,
                  Qt::NoButton,
                  Qt::RightButton,
                  {0, 0, 0, 0}},
        MouseCase{
            "left release", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {0, 0, 1, 0}},
        MouseCase{"right press",
                  QEvent::MouseButtonPress,
                  Qt::RightButton,
                  Qt::RightButton,
                  {0, 0, 0, 1}},
        MouseCase{"right release",
                  QEvent::MouseButtonRelease,
                  Qt::RightButton,
                  Qt::NoButton,
                  {0, 0, 0, 0}},
        MouseCase{"middle press",
                  QEvent::MouseButtonPress,
                  Qt::MiddleButton,
                  Qt::MiddleButton,
                  {0, 0, 0, 0}}));

// Without callbacks the view still takes the presses, drags and releases it would hand on
// (the window behind it sees none of them), and a callback set later hears the next one.
TEST(CatMouseViewTest, EmptyCallbacksAreFine) {
    // Qt passes a mouse event that a child ignores on to its parent. This parent counts what gets
    // through, so an ignored press, move or release shows up in `heard`.
    struct Behind : QWidget {
        int heard = 0;
        void mousePressEvent(QMouseEvent*) override { ++heard; }
        void mouseMoveEvent(QMouseEvent*) override { ++heard; }
        void mouseReleaseEvent(QMouseEvent*) override { ++heard; }
    } behind;
    auto* view = new CatMouseView(&behind);
    behind.resize(100, 100);
    view->setGeometry(behind.rect());
    behind.show();
    const auto press = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        // Qt's default mouse handlers ignore the event, so a true here means the view kept it.
        return event.isAccepted();
    };
    EXPECT_TRUE(press(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton));
    EXPECT_TRUE(press(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(press(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton));
    EXPECT_TRUE(press(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton));
    EXPECT_EQ(behind.heard, 0);

    Counts got;
    count(*view, got);
    press(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(got, (Counts{1, 0, 0, 0}));
}

TEST(CatMouseViewTest, ShowsTheOpenHandAndTakesTheFirstClick) {
    CatMouseView view;
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(view.acceptsFirstMouse());
}

// --- The panel, offscreen

class CatPanelTest : public ::testing::Test {
protected:
    // Override cursors form one stack for the whole application. A test that stops halfway could
    // leave one on it, and the next test would start with the wrong cursor.
    ~CatPanelTest() override {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeWorkspace workspace;
};

TEST_F(CatPanelTest, HostedViewIsBlindToTheMouseAndPressesReachTheMouseView) {
    CatPanel panel(scheduler);
    Counts got;
    count(*panel.mouseView(), got);
    auto page = std::make_unique<QWidget>();
    // One child exists before the page is hosted and another is added after the panel is shown.
    // Both must end up transparent for the mouse, so making the children transparent once at
    // hosting time is not enough.
    auto* early = new QWidget(page.get());
    panel.setCatView(page.get());
    panel.setFrame({100, 100, 192, 150});
    panel.orderFrontWithoutActivating();
    // The web view makes its drawing widget only once it draws.
    auto* late = new QWidget(page.get());
    late->show();
    // Work queued for the new child has to run before the attributes are checked.
    QCoreApplication::sendPostedEvents();

    for (QWidget* w : {page.get(), early, late})
        EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(page->parentWidget(), panel.mouseView());
    EXPECT_EQ(page->geometry(), panel.mouseView()->rect());
    EXPECT_EQ(panel.mouseView()->geometry(), panel.rect());
    const QPoint middle = panel.rect().center();
    EXPECT_EQ(panel.childAt(middle), panel.mouseView());

    // These go in at the window, so Qt picks the widget under the point itself. The press reaches
    // the mouse view only if the page and its children, which cover it, are passed over.
    QTest::mousePress(panel.windowHandle(), Qt::LeftButton, {}, middle);
    QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(got, (Counts{1, 0, 1, 0}));

    // The view stays its owner's: the panel hands it back instead of deleting it.
    QPointer<QWidget> guard(page.get());
    // The page belongs to the unique_ptr above. If the panel deleted it, or kept it as a child
    // beyond this point, it would be deleted twice.
    panel.setCatView(nullptr);
    EXPECT_TRUE(guard);
    EXPECT_EQ(page->parentWidget(), nullptr);
}

TEST_F(CatPanelTest, OwnerMayDeleteTheHostedViewFirst) {
    CatPanel panel(scheduler);
    auto page = std::make_unique<QWidget>();
    panel.setCatView(page.get());
    // The owner deletes the page while it is still hosted. The mouse view must forget it, or
    // catView() would return a dangling pointer.
    page.reset();
    EXPECT_EQ(panel.mouseView()->catView(), nullptr);
}

struct FrameCase {
    const char* scenario;
    Rect frame;
    int qtX;
    // The top edge in y-up points, which is y + height: a frame at y 291 with height 150 has its
    // top at 441, and Qt's y is the primary height minus 441.
    int qtTopFromBottom; // Qt's y measured as primary height minus this
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.scenario;
}

class PanelFrames : public CatPanelTest, public ::testing::WithParamInterface<FrameCase> {};

// Goes through the conversion in both directions and then through a real panel, so a mistake that
// cancels itself out in the round trip still shows in the geometry. The frames are whole numbers,
// which lets the way back through integer pixels be exact.
TEST_P(PanelFrames, LandInQtCoordinatesFlippedAtThePrimaryScreen) {
    const FrameCase& c = GetParam();
    const QRect expected(c.qtX, primaryHeight() - c.qtTopFromBottom, int(c.frame.width),
                         int(c.frame.height));
    EXPECT_EQ(CatPanel::toQt(c.frame), expected) << c.scenario;
    EXPECT_EQ(CatPanel::fromQt(QRectF(expected)), c.frame) << c.scenario;

    CatPanel panel(scheduler);
    panel.setFrame(c.frame);
    EXPECT_EQ(panel.geometry(), expected) << c.scenario;
    EXPECT_EQ(panel.frame(), c.frame);
}

// In the second case the frame starts 96 left of the anchor and 9 below it: 1000 - 96 = 904 and
// 300 - 9 = 291. Negative x and frames reaching far up must come through unclamped, since the cat
// walks in from outside the screen.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelFrames,
    ::testing::Values(FrameCase{"the initial frame at the origin", {0, 0, 200, 160}, 0, 160},
                      FrameCase{
                          "cat size 150 at anchor (1000, 300)", {904, 291, 192, 150}, 904, 441},
                      FrameCase{"walking in beyond the left edge", {-120, 20, 192, 150}, -120, 170},
                      FrameCase{"above the top of the screen", {10, 700, 410, 320}, 10, 1020}));

TEST_F(CatPanelTest, OriginMovesWithoutResizing) {
    CatPanel panel(scheduler);
    panel.setFrame({100, 50, 192, 150});
    panel.setOrigin({120, 60});
    EXPECT_EQ(panel.frame(), (Rect{120, 60, 192, 150}));
    // The size is kept, so the top is now at 60 + 150 = 210 points above the bottom.
    EXPECT_EQ(panel.geometry(), QRect(120, primaryHeight() - 210, 192, 150));
}

TEST_F(CatPanelTest, WildNumbersStayOnTheBoard) {
    CatPanel panel(scheduler);
    // Converting a NaN or a double beyond int's range to int is undefined in C++, so such values
    // have to be dealt with before the conversion. Zero and negative sizes must still give a
    // window of at least one pixel each way.
    panel.setFrame({std::numeric_limits<double>::quiet_NaN(), 1e300, 0, -5});
    EXPECT_GE(panel.geometry().width(), 1);
    EXPECT_GE(panel.geometry().height(), 1);
}

TEST_F(CatPanelTest, PointerComesBackInYUpPoints) {
    CatPanel panel(scheduler);
    // Qt's y of 100 is counted from the top, so the y-up answer is the primary height minus 100.
    // Some platforms ignore setPos, and there the comparison would say nothing about the panel.
    QCursor::setPos(300, 100);
    if (QCursor::pos() != QPoint(300, 100))
        GTEST_SKIP() << "this platform does not move the pointer";
    EXPECT_EQ(panel.mouseLocation(), (Point{300, double(primaryHeight() - 100)}));
}

TEST_F(CatPanelTest, ShowsAsANonActivatingBorderlessWindowBlindToTheMouse) {
    CatPanel panel(scheduler);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.ignoresMouse());
    EXPECT_EQ(panel.collectionBehavior(), CatCollection::resting);
    panel.orderFrontWithoutActivating();
    // The native window exists only once the panel has been shown, so the flags are read from it
    // here and not earlier.
    ASSERT_TRUE(panel.windowHandle());
    const Qt::WindowFlags flags = panel.windowHandle()->flags();
    for (Qt::WindowType f : {Qt::FramelessWindowHint, Qt::WindowDoesNotAcceptFocus,
                             Qt::WindowTransparentForInput, Qt::NoDropShadowWindowHint})
        EXPECT_TRUE(flags.testFlag(f)) << std::hex << f;
    EXPECT_TRUE(panel.isVisible());
    EXPECT_NE(QGuiApplication::focusWindow(), panel.windowHandle());
}

TEST_F(CatPanelTest, PassThroughAndLevelChangeOnTheShownWindow) {
    CatPanel panel(scheduler);
    panel.setLevel(CatLevel::aboveDesktop);
    panel.orderFrontWithoutActivating();
    QWindow* window = panel.windowHandle();
    // QWidget::setWindowFlags hides a widget and may give it a new native window. The id and
    // handle taken here show whether later changes are made on the same window, without the cat
    // vanishing in between.
    const WId id = panel.winId();
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnBottomHint));

    struct Step {
        bool ignores;
        CatLevel level;
    };
    // After the first step, each one changes a single property and repeats the other, so a setter
    // that drops the other's flag is caught. The two stacking hints exclude each other: going to
    // status must clear the bottom hint as well as set the top one.
    for (const Step& s : {Step{false, CatLevel::aboveDesktop}, Step{false, CatLevel::status},
                          Step{true, CatLevel::status}, Step{true, CatLevel::aboveDesktop}}) {
        panel.setIgnoresMouse(s.ignores);
        panel.setLevel(s.level);
        const Qt::WindowFlags flags = window->flags();
        EXPECT_EQ(flags.testFlag(Qt::WindowTransparentForInput), s.ignores);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), s.level == CatLevel::status);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnBottomHint), s.level == CatLevel::aboveDesktop);
        EXPECT_EQ(panel.windowFlags(), flags) << "the widget lost track of its window";
        EXPECT_EQ(panel.ignoresMouse(), s.ignores);
        EXPECT_EQ(panel.level(), s.level);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.windowHandle(), window);
        EXPECT_EQ(panel.winId(), id);
    }
}

// With no native window yet, both settings have to be remembered and applied when it is made. The
// level and the mouse setting both differ from what a resting panel uses, so falling back to those
// would show.
TEST_F(CatPanelTest, LevelAndPassThroughSetBeforeShowingHold) {
    CatPanel panel(scheduler);
    panel.setLevel(CatLevel::status);
    panel.setIgnoresMouse(false);
    panel.orderFrontWithoutActivating();
    const Qt::WindowFlags flags = panel.windowHandle()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
}

// Set once before the window exists and once while it is shown, since the value has to survive
// either way.
TEST_F(CatPanelTest, CollectionBehaviourIsKept) {
    CatPanel panel(scheduler);
    panel.setCollectionBehavior(CatCollection::elevated);
    EXPECT_EQ(panel.collectionBehavior(), CatCollection::elevated);
    panel.orderFrontWithoutActivating();
    panel.setCollectionBehavior(CatCollection::resting);
    EXPECT_EQ(panel.collectionBehavior(), CatCollection::resting);
}

TEST_F(CatPanelTest, IsNeverClosedOnlyHidden) {
    CatPanel panel(scheduler);
    panel.orderFrontWithoutActivating();
    // close() returns false when the close event is refused. Hiding goes through orderOut(), which
    // must not be refused along with it.
    EXPECT_FALSE(panel.close());
    EXPECT_TRUE(panel.isVisible());
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

// A window that will not close, and closes the panel first whatever order Qt asks them in.
class Stubborn : public QWidget {
public:
    // Keeps a reference to the panel, which therefore has to be declared before this window.
    explicit Stubborn(QWidget& panel) : m_panel(panel) {}

protected:
    // Closing the panel from here makes it go during the quit; ignoring the event then calls the
    // quit off. The test so reaches the state of a panel already closed when the quit fails.
    void closeEvent(QCloseEvent* event) override {
        m_panel.close();
        event->ignore();
    }

private:
    QWidget& m_panel;
};

// The quit itself closes the panel (the program quits only once every window closed); that
// is only seen on the real program, whose tests live in tests/program. Here another window
// calls the quit off: the cat stays.
TEST_F(CatPanelTest, AQuitThatAnotherWindowCallsOffLeavesTheCatOnTheDesk) {
    CatPanel panel(scheduler);
    panel.orderFrontWithoutActivating();
    Stubborn stubborn(panel);
    stubborn.show();
    bool closedByTheQuit = false;
    // Latches the first time the window is hidden. The panel is back on screen by the end of the
    // test, so its final visibility alone could not show that it ever went.
    QObject::connect(panel.windowHandle(), &QWindow::visibleChanged,
                     [&](bool visible) { closedByTheQuit = closedByTheQuit || !visible; });

    // Sent directly, the quit event makes Qt try to close the windows and comes back ignored when
    // one refuses. No event loop is running that could be ended by it.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    ASSERT_FALSE(quit.isAccepted()) << "the quit went ahead";
    EXPECT_TRUE(closedByTheQuit) << "the panel refused the quit";
    // The panel may come back through a posted event, so these are delivered before its visibility
    // is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.close()) << "closes are refused again";
    EXPECT_TRUE(panel.isVisible());
}

// The panel counts as visible while it is shown and the screens are awake, and the handler hears
// changes of that result, not of its two parts. The count goes 1 on showing, 2 on sleep, 3 on
// waking and 4 on hiding, then stays at 4 through a sleep while hidden and a showing while asleep.
TEST_F(CatPanelTest, OcclusionFollowsShowingHidingAndTheScreensSleep) {
    CatPanel panel(scheduler, &workspace);
    int told = 0;
    panel.setOcclusionHandler([&] { ++told; });
    EXPECT_FALSE(panel.occlusionVisible());

    panel.orderFrontWithoutActivating();
    // Exposure arrives through the event loop, after the call that shows the window has returned.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.windowHandle()));
    EXPECT_TRUE(panel.occlusionVisible());
    EXPECT_EQ(told, 1);

    workspace.emitScreensDidSleep();
    EXPECT_FALSE(panel.occlusionVisible());
    EXPECT_EQ(told, 2);
    workspace.emitScreensDidWake();
    EXPECT_TRUE(panel.occlusionVisible());
    EXPECT_EQ(told, 3);

    panel.orderOut();
    EXPECT_FALSE(panel.occlusionVisible());
    EXPECT_EQ(told, 4);
    // Asleep while hidden: nothing new to tell.
    workspace.emitScreensDidSleep();
    EXPECT_EQ(told, 4);
    panel.orderFrontWithoutActivating();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.occlusionVisible());
    EXPECT_EQ(told, 4);
}

TEST_F(CatPanelTest, ClosedHandPushesAndPopsOnlyItsOwn) {
    // Plays a cursor set by some other part of the program. restoreOverrideCursor() takes the top
    // of the stack whoever put it there, so the panel has to remember whether the top one is its
    // own.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        CatPanel panel(scheduler);
        panel.pushClosedHand();
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        panel.popCursor();
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // One pop too many leaves someone else's cursor alone.
        panel.popCursor();
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // A panel that goes while the hand is closed opens it.
        panel.pushClosedHand();
    }
    // The panel's destructor has run by now and must have removed its closed hand, and nothing
    // more. One restore then empties the stack.
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// popUpMenu() returns while the menu is still open, so the modal scope has to outlast the call and
// end when the menu hides. The panel takes over the menu passed to it and has it deleted after
// that.
TEST_F(CatPanelTest, MenuHoldsTheDefaultModeBackWhileOpenAndGoesWhenClosed) {
    CatPanel panel(scheduler);
    QPointer<QMenu> menu = new QMenu;
    menu->addAction(QStringLiteral("Quit"));
    panel.popUpMenu(menu);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu.data());
    EXPECT_TRUE(scheduler.inModal());

    menu->hide();
    EXPECT_FALSE(scheduler.inModal());
    // A deferred delete waits for control to return to the event loop, which does not happen
    // inside this test, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

// Here the menu is destroyed before anyone hides it. The modal scope must end by this way too, or
// the scheduler would stay in modal mode with no menu left to close.
TEST_F(CatPanelTest, MenuDeletedWhileOpenEndsTheModalScope) {
    CatPanel panel(scheduler);
    auto* menu = new QMenu;
    menu->addAction(QStringLiteral("Quit"));
    panel.popUpMenu(menu);
    ASSERT_TRUE(scheduler.inModal());
    delete menu;
    EXPECT_FALSE(scheduler.inModal());
}

// A menu without actions is deleted before popUpMenu() returns, with no deferred delete to wait
// for, and no modal scope is opened. A null menu is accepted and does nothing.
TEST_F(CatPanelTest, EmptyMenuShowsNothing) {
    CatPanel panel(scheduler);
    QPointer<QMenu> menu = new QMenu;
    panel.popUpMenu(menu);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(scheduler.inModal());
    panel.popUpMenu(nullptr);
    EXPECT_FALSE(scheduler.inModal());
}

// --- The engine over the real panel

class CatOnPanel : public CatFixture {
protected:
    // The controller goes first, because it owns the panel and the panel may still hold a cursor
    // of its own. Whatever is left on the stack after that is popped for the next test.
    ~CatOnPanel() override {
        cat.reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // One screen, the one Qt has, so the pointer can go anywhere the cat goes.
    void makeCatOnPanel() {
        screens.clear();
        screens.add({0, 0, double(width), double(primaryHeight())},
                    {0, 0, double(width), double(primaryHeight() - 25)});
        // The size has to be in the store before the settings are built over it. The settings,
        // statistics and geometry come next, as the controller is given references to them.
        prefs.seed(QStringLiteral("catSize"), 150.0);
        settings = std::make_unique<DeskSettings>(prefs);
        stats = std::make_unique<DeskStats>(prefs, clock);
        geometry = std::make_unique<ScreenGeometry>(screens, windows);
        auto ownedPanel = std::make_unique<CatPanel>(scheduler, &workspace);
        auto ownedWeb = std::make_unique<FakeCatRenderer>();
        // The controller takes ownership below, so these plain pointers are taken before the move.
        // They are valid until the cat is reset.
        panel = ownedPanel.get();
        web = ownedWeb.get();
        cat = std::make_unique<CatController>(
            CatController::Services{*settings, *stats, clock, scheduler, *randomSource, *geometry,
                                    screens, workspace, idle, [this] { return focusActive; }},
            std::move(ownedPanel), std::move(ownedWeb));
        // Gives the walk in at most 28 * 0.5 = 14 s of fake time and stops as soon as another pose
        // is played. If the cat is still walking then, the tests go on and their checks fail.
        for (int i = 0; i < 28 && lastPlayed() == "walk"; ++i)
            advance(0.5);
    }

    // Puts the pointer at a y-up point; false where the platform cannot.
    bool pointAt(Point p) {
        // Cuts the point to whole pixels, so callers pass whole numbers. Reading the position back
        // tells a platform that moves the pointer from one that silently does not.
        const QPoint qt(int(p.x), primaryHeight() - int(p.y));
        QCursor::setPos(qt);
        return QCursor::pos() == qt;
    }
    void sendToMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        send(*panel->mouseView(), type, button, buttons);
    }

    const int width = QGuiApplication::primaryScreen()->geometry().width();
    CatPanel* panel = nullptr;
};

TEST_F(CatOnPanel, WalksInToItsHomeShownOverWindowsAndBlindToTheMouse) {
    makeCatOnPanel();
    const double home = width - 230;
    EXPECT_EQ(cat->anchor(), (Point{home, 26}));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->level(), CatLevel::status); // always on top is on by default
    // The anchor is 96 from the frame's left edge and 9 above its bottom, so y is 26 - 9 = 17. In
    // Qt's terms the left edge is at width - 230 - 96 = width - 326 and the top at 17 + 150 = 167
    // below the primary height.
    EXPECT_EQ(panel->frame(), (Rect{home - 96, 17, 192, 150}));
    EXPECT_EQ(panel->geometry(), QRect(width - 326, primaryHeight() - 167, 192, 150));
    if (!pointAt({100, 500}))
        GTEST_SKIP() << "this platform does not move the pointer";
    advance(0.1);
    EXPECT_TRUE(panel->ignoresMouse());
}

TEST_F(CatOnPanel, DragWithTheClosedHandMovesThePanelAndTheDropStoresTheHome) {
    makeCatOnPanel();
    // A point 60 above the foot, over the cat's body. The short advance lets the controller notice
    // the pointer there and open the window to the mouse.
    const Point onCat{double(width - 230), 26 + 60};
    if (!pointAt(onCat))
        GTEST_SKIP() << "this platform does not move the pointer";
    advance(0.1);
    ASSERT_FALSE(panel->ignoresMouse()) << "the pointer over the cat should let the mouse in";

    sendToMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // Both events carry the same position in the view, so the way dragged can come only from the
    // real pointer. It has to be moved before the move event is sent.
    ASSERT_TRUE(pointAt({onCat.x + 30, onCat.y + 20}));
    sendToMouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(cat->activity(), Activity::held);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    // The foot follows the pointer by the same 30 and 20: x goes from width - 230 to width - 200,
    // y from 26 to 46. The panel's left edge is then at width - 296, and its top at 46 - 9 + 150 =
    // 187.
    const Point dropped{double(width - 200), 46};
    EXPECT_EQ(cat->anchor(), dropped);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(width - 296, primaryHeight() - 187));

    // The drop ends the hold, takes the closed hand off and stores the home, all within this one
    // event.
    sendToMouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(cat->activity(), Activity::idle);
    EXPECT_EQ(settings->savedHome(), std::optional<Point>(dropped));
}

TEST_F(CatOnPanel, RightButtonOpensTheProvidersMenuAndNothingWithoutOne) {
    makeCatOnPanel();
    sendToMouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    int asked = 0;
    // The provider is asked at the time of the click, and what it returns is handed over for good.
    // An empty menu is dropped without opening, just as the panel does by itself.
    cat->setMenuProvider([&] {
        ++asked;
        return new QMenu; // nothing in it yet
    });
    sendToMouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(scheduler.inModal());

    // A QPointer turns null when the menu is deleted, which is how the end of the test sees that
    // no one but the panel's side had to delete it.
    QPointer<QMenu> shown;
    cat->setMenuProvider([&] {
        shown = new QMenu;
        shown->addAction(QStringLiteral("Settings…"));
        return shown.data();
    });
    sendToMouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(QApplication::activePopupWidget(), shown.data());
    EXPECT_TRUE(scheduler.inModal());
    shown->hide();
    EXPECT_FALSE(scheduler.inModal());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

// --- On a real X server

TEST(CatPanelOnX11, ActsOnARealDesktop) {
#ifndef BRISKO_CATPANEL_X11
    GTEST_SKIP() << "the X11 panel program is not built";
#else
    const QString program = QStringLiteral(BRISKO_CATPANEL_X11);
    // The panel program waits for openbox itself, and skips when it never comes.
    XServerOptions options;
    options.compositor = true;
    options.waitForWindowManager = false;
    if (!QFile::exists(program))
        GTEST_SKIP() << "the X11 panel program is missing";
    // Missing tools make the test skip, naming what is absent. A server that is installed but does
    // not start is a failure further down.
    if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    // Declared before the session, so the directory outlives it and is removed after the server
    // has gone.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    options.home = home.path();
    XServerSession desktop;
    // start() returns an empty string on success and otherwise the reason it failed.
    const QString whyNot = desktop.start(options);
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    QProcessEnvironment env = desktopEnvironment(desktop, home.path());
    // The panel program has to talk to the X server just started, whatever platform plugin this
    // test process uses itself.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: nothing may start one on the program's behalf.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Chromium, which Qt WebEngine is built on, refuses to start as root with its sandbox on, and
    // containers often run tests as root.
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    if (desktop.compositorStarted())
        env.insert(QStringLiteral("BRISKO_TEST_COMPOSITOR"), QStringLiteral("1"));
    // A folder chosen by the caller is kept, so the pictures can be looked at later. Otherwise
    // they go under the temporary home and disappear with it.
    if (!env.contains(QStringLiteral("BRISKO_PANEL_SHOTS")))
        env.insert(QStringLiteral("BRISKO_PANEL_SHOTS"), home.filePath(QStringLiteral("shots")));

    const ChecksRun run = runChecks(program, {QStringLiteral("--gtest_color=no")}, env, 100000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the X11 checks did not finish:\n" << run.output.toStdString();
    // Not an assertion that stops the test, so the results of the single checks are still printed
    // below when some of them failed.
    EXPECT_TRUE(run.passed) << run.output.toStdString();
    run.print();
#endif
}

} // namespace
