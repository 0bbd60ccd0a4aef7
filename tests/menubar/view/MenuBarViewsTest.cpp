/*
 * Exercises the menu bar's Qt widgets offscreen or in a real window, mostly by grabbing pixels,
 * sending synthetic clicks and keys, and measuring labels. The plain tests build one piece at a
 * time: the cat head icon, a QMenu filled from a description, the focus dial, the toast. The
 * fixture-based ones wire a MenuBarController to a PopoverWindow and fakes, then open the popover
 * and inspect the MenuPanel it holds. Time there comes from the fixture's scheduler, which moves
 * only when advanced, while the dial's animations run on real time. Panels are deleted late, so a
 * closed popover needs flushDeletes() before its widgets are gone.
 */
#include "FakeDesk.h"
#include "FakeScreens.h"
#include "FakeWindowManagerHints.h"
#include "Waiting.h"
#include "menubar/MenuBarFixture.h"
#include "menubar/view/CatHead.h"
#include "menubar/view/FocusDial.h"
#include "menubar/view/MenuBuilder.h"
#include "menubar/view/MenuPanel.h"
#include "menubar/view/Toast.h"
#include "model/CatBreed.h"
#include "model/DeskStats.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// Reads alpha at fixed points of a 100 × 100 head painted on a transparent image, so 0 means that
// nothing covers the point. A dim head must have an alpha of about 0.45 × 255 = 114.75, within 2.
// The eyes have to stay at 0 in both states, which is why they are holes rather than painted
// shapes.
TEST(CatHeadDrawing, EyesAreHolesAndDimIsTranslucent) {
    for (bool dim : {false, true}) {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EXPECT_TRUE(drawCatHead(painter, dim, QRectF(0, 0, 100, 100), Qt::black));
        // The painter must finish before the pixels are read.
        painter.end();
        EXPECT_EQ(qAlpha(image.pixel(26, 62)), 0) << "left eye";
        EXPECT_EQ(qAlpha(image.pixel(74, 62)), 0) << "right eye";
        EXPECT_EQ(qAlpha(image.pixel(50, 95)), 0) << "below the chin";
        EXPECT_EQ(qAlpha(image.pixel(50, 10)), 0) << "between the ears";
        EXPECT_NEAR(qAlpha(image.pixel(50, 40)), dim ? 0.45 * 255 : 255, 2);
        EXPECT_NEAR(qAlpha(image.pixel(8, 12)), dim ? 0.45 * 255 : 255, 2) << "an ear";
    }
}

// The head takes the colour that contrasts with the palette's Window role: black on 240 grey,
// white on 30 grey.
TEST(CatHeadDrawing, HeadColourFollowsThePanelAndTheClockIsDrawnOnTheIcon) {
    QPalette light, dark;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_EQ(headColourFor(light), QColor(Qt::black));
    EXPECT_EQ(headColourFor(dark), QColor(Qt::white));

    const QImage plain = statusIconImage({.dim = false}, Qt::black, 22);
    const QImage clock = statusIconImage({.dim = false, .clock = "25"}, Qt::black, 22);
    EXPECT_EQ(plain.size(), QSize(22, 22));
    EXPECT_NE(plain, clock);
    // Looks at 14 columns by 10 rows in the middle of the icon. The head is black here, so a pixel
    // that is both nearly opaque and light belongs to the drawing on top of it, and more than 12
    // of the 140 must be so.
    int lit = 0;
    for (int y = 8; y < 18; ++y)
        for (int x = 4; x < 18; ++x)
            lit += qAlpha(clock.pixel(x, y)) > 200 && qGray(clock.pixel(x, y)) > 200;
    EXPECT_GT(lit, 12) << "the digits are drawn in the rim's colour on the head";
}

// No tray tells its colour: the head reads on xfce's dark grey panel and on a light one alike.
TEST(CatHeadDrawing, TheIconReadsOnDarkAndLightPanels) {
    for (const QColor panel : {QColor(45, 45, 45), QColor(37, 37, 37), QColor(240, 240, 240)}) {
        // A default StatusIcon and an undimmed one with a clock, since the two leave different
        // parts of the head uncovered.
        for (const StatusIcon& icon : {StatusIcon{}, StatusIcon{.dim = false, .clock = "25"}}) {
            QImage on(22, 22, QImage::Format_RGB32);
            on.fill(panel);
            QPainter painter(&on);
            // The head colour comes from the default palette and not from the panel under test, so
            // it is the same for all three panels. The icon has to bring enough contrast of its
            // own for whichever panel it lands on.
            painter.drawImage(0, 0, statusIconImage(icon, headColourFor(QPalette()), 22));
            painter.end();
            // Counts the pixels whose lightness is at least 100 away from the panel's. On the
            // panel of 45 that takes a lightness of 145 or more, on the one of 240 it takes 140 or
            // less. 25 of the 22 × 22 = 484 pixels are enough.
            int apart = 0;
            for (int y = 0; y < 22; ++y)
                for (int x = 0; x < 22; ++x)
                    apart +=
                        std::abs(QColor(on.pixel(x, y)).lightness() - panel.lightness()) >= 100;
            EXPECT_GE(apart, 25) << "panel " << panel.name().toStdString() << " clock "
                                 << icon.clock.toStdString();
        }
    }
}

// One description with a disabled title, a separator, a submenu, a checked row with a picture and
// a row with a shortcut, compared with the QActions that fillMenu() makes of it.
TEST(MenuFromDescription, TitlesChecksSubmenusAndCommandsCarryOver) {
    const MenuItems items{
        {.title = "Nori is guarding", .enabled = false},
        MenuItem::separator(),
        {.title = "Start focus",
         .submenu = {{.title = "25 minutes", .command = MenuCommand::startFocus, .tag = 25}}},
        {.title = "Tom & <b>Jerry</b>",
         .checkable = true,
         .checked = true,
         .command = MenuCommand::pickCat,
         .represented = QString("tux"),
         .avatarCatID = "tux"},
        {.title = "Quit Brisko", .command = MenuCommand::quit, .shortcut = "q"},
    };
    FakeDesk desk; // the cats' pictures
    // Holds copies of the items handed to the callback, so what was performed can be compared
    // after the triggers.
    QList<MenuItem> performed;
    QMenu menu;
    fillMenu(menu, items, [&](const MenuItem& item) { performed.push_back(item); });
    const auto actions = menu.actions();
    // The separator counts as an action too, so the indexes below match those of the description.
    // A wrong count must stop here, before actions[4] is read.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    ASSERT_TRUE(actions[2]->menu());
    EXPECT_EQ(actions[2]->menu()->actions().first()->text(), "25 minutes");
    // Qt takes a single & in an action's text as the mark of a mnemonic; doubling it shows one &
    // as typed.
    EXPECT_EQ(actions[3]->text(), "Tom && <b>Jerry</b>") << "shown as typed, no mnemonic";
    EXPECT_TRUE(actions[3]->isChecked());
    EXPECT_FALSE(actions[3]->icon().isNull());
    // The description holds just the letter; the Ctrl modifier is added while the menu is filled.
    EXPECT_EQ(actions[4]->shortcut(), QKeySequence("Ctrl+Q"));
    // trigger() runs an action without opening the menu. The submenu's action must reach the same
    // callback as those at the top. The check mark was compared earlier because triggering a
    // checkable action can also toggle it.
    actions[2]->menu()->actions().first()->trigger();
    actions[3]->trigger();
    ASSERT_EQ(performed.size(), 2);
    EXPECT_EQ(performed[0].tag, 25);
    EXPECT_EQ(performed[1].represented.toString(), "tux");
}

// The hue of a pixel of the dial, as a rough colour name.
QString hueAt(const QImage& image, int x, int y) {
    // Faint or greyish pixels are the track. Otherwise hue 240 to 289 is violet and 290 to 340 is
    // pink, so 289 gives violet and 290 gives pink. All remaining hues are "other".
    const QColor c = image.pixelColor(x, y);
    if (c.alpha() < 60 || c.saturation() < 60)
        return "track";
    const int hue = c.hsvHue();
    return hue >= 290 && hue <= 340 ? "pink" : hue >= 240 && hue < 290 ? "violet" : "other";
}

// A menu draws a picture where it would draw the check mark: the current cat's picture must
// show the mark itself, or nothing tells it apart.
TEST(MenuFromDescription, TheCurrentCatInChangeCatShowsItsMark) {
    FakeDesk desk; // the cats' pictures
    // Builds a fresh two-cat menu and returns a picture of its first row alone. Tux stays
    // unchecked in both runs, so the only difference between the pictures is Nori's check state.
    const auto row = [](bool checked) {
        QMenu menu;
        fillMenu(menu,
                 {{.title = "Nori",
                   .checkable = true,
                   .checked = checked,
                   .command = MenuCommand::pickCat,
                   .represented = "nori",
                   .avatarCatID = "nori"},
                  {.title = "Tux",
                   .checkable = true,
                   .command = MenuCommand::pickCat,
                   .represented = "tux",
                   .avatarCatID = "tux"}},
                 [](const MenuItem&) {});
        // The menu is not shown, so it is given its size before the row's geometry is asked for.
        menu.adjustSize();
        const QRect r = menu.actionGeometry(menu.actions().first());
        return menu.grab(r).toImage();
    };
    // The mark is a green disc with a tick; nothing else in Nori's row is green.
    const auto marked = [](const QImage& image) {
        // A pixel counts as green when its green exceeds red by more than 60 and blue by more than
        // 40. White or grey has three equal parts and fails both; (40, 180, 90) passes with 140
        // and 90.
        int green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                green += qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 40;
            }
        return green;
    };
    // The unchecked row must have no green pixel at all, which proves that the ones counted in the
    // checked row come from the mark.
    EXPECT_GE(marked(row(true)), 20) << "the checked cat looks like the others";
    EXPECT_EQ(marked(row(false)), 0);
}

// Samples one point on the ring's centre line for each progress. With the centre at (88, 88) and a
// radius of 76, the points at 12, 3, 6 and 9 o'clock are (88, 12), (164, 88), (88, 164) and (12,
// 88). Progress 0.5 has passed 3 o'clock but not 9, which pins down both the start and the
// direction.
TEST(FocusDialPainting, StartsAtTwelveRunsClockwiseAndNeverVanishes) {
    FocusDial dial;
    dial.resize(176, 176);
    struct Row {
        const char* name;
        double progress;
        QPoint at;
        QString hue;
    };
    // The ring's centre line is 12 points inside the edge: radius 76 about (88, 88).
    const Row rows[] = {
        {"zero still shows its cap at 12", 0.0, {88, 12}, "violet"},
        {"zero does not reach 3 o'clock", 0.0, {164, 88}, "track"},
        {"half reaches 3 o'clock", 0.5, {164, 88}, "other"},
        {"half leaves 9 o'clock as track", 0.5, {12, 88}, "track"},
        {"full: pink at 6 o'clock", 1.0, {88, 164}, "pink"},
        {"not a number draws the minimum", std::nan(""), {12, 88}, "track"},
        {"above one draws the full ring", 1.7, {12, 88}, "other"},
    };
    // setProgressNow() skips the slide, so the picture grabbed next already shows the final arc.
    // One dial serves all rows, so a full ring must also clear again for the rows after it.
    for (const Row& row : rows) {
        dial.setProgressNow(row.progress);
        // A grab has the screen's pixel ratio: at 2 the image is 352 wide and x = 164 is read at
        // 164 × 352 / 176 = 328.
        const QImage image = dial.grab().toImage();
        const QString hue =
            hueAt(image, row.at.x() * image.width() / 176, row.at.y() * image.height() / 176);
        // "other" in a row means any colour of the arc, since the gradient's exact hue there is
        // not fixed; it only must not be track.
        if (row.hue == "other")
            EXPECT_NE(hue, "track") << row.name;
        else
            EXPECT_EQ(hue, row.hue) << row.name;
    }
}

// The target is taken at once but the shown value trails it: still 0.2 right after the call, below
// 0.8 after 50 ms. The exact comparison at the end holds only if the slide finishes on the target
// itself and not on a rounded step near it.
TEST(FocusDialPainting, AProgressChangeSlidesOverASecond) {
    FocusDial dial;
    dial.show(); // only a ring on screen slides
    dial.setProgressNow(0.2);
    dial.setProgress(0.8);
    EXPECT_NEAR(dial.shownProgress(), 0.2, 1e-6) << "no jump";
    QTest::qWait(50);
    EXPECT_LT(dial.shownProgress(), 0.8);
    EXPECT_TRUE(waitFor([&] { return dial.shownProgress() == 0.8; }, 10000));
}

// Every animation of ours that is alive, in every window.
QList<QAbstractAnimation*> runningAnimations() {
    // Searches the object trees of all top-level widgets, hidden ones included, so an animation
    // left running in a closed window is found. An animation without a widget above it in its
    // parent chain is not. A window that is a child of another can put its animations in the list
    // twice, so use the list to ask whether it is empty, not to count.
    QList<QAbstractAnimation*> out;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAbstractAnimation* a : window->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running)
                out << a;
    return out;
}

// Counts the dial's repaints.
class PaintCounter : public QObject {
public:
    // Public so that a test can set it back to 0 between two measurements.
    int paints = 0;

protected:
    // Passes the event on with the base class's answer, false, so the dial still paints. Returning
    // true would swallow the paint event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Two kinds of animation have to stop on hide: the breathing of a running session and the slide
// begun by setProgress(0.5) just before. The running state survives the hide, so showing the dial
// is enough to start the breathing again.
TEST(FocusDialCost, AHiddenDialRunsNoAnimation) {
    FocusDial dial;
    dial.setRunning(true);
    dial.show();
    ASSERT_FALSE(runningAnimations().isEmpty()) << "a running session breathes";
    dial.setProgress(0.5);
    dial.hide();
    EXPECT_TRUE(runningAnimations().isEmpty());
    // While hidden a new progress is taken at once, with nothing to slide.
    dial.setProgress(0.25);
    EXPECT_TRUE(runningAnimations().isEmpty());
    EXPECT_DOUBLE_EQ(dial.shownProgress(), 0.25);
    // Shown again during the session, it breathes again.
    dial.show();
    EXPECT_FALSE(runningAnimations().isEmpty());
}

// Repaints are counted for one real second, and a limit of 12 is far below the 60 or so that a
// repaint on each frame would give.
TEST(FocusDialCost, BreathingRepaintsAFewTimesASecondNotAtEveryFrame) {
    FocusDial dial;
    dial.setRunning(true);
    dial.show();
    PaintCounter counter;
    dial.installEventFilter(&counter);
    QElapsedTimer elapsed;
    elapsed.start();
    // qWait() keeps the event loop turning; without it neither the animation's ticks nor the paint
    // events would be delivered.
    while (elapsed.elapsed() < 1000)
        QTest::qWait(20);
    // The ring grows by 1.5 % over 4 s: a little over a pixel at 176 points. An animation
    // frame rate of repaints is wasted on it.
    EXPECT_LE(counter.paints, 12);
    // Without this a dial that stands still would pass the limit above.
    EXPECT_GT(dial.scale(), 1.0) << "it does breathe";
}

// A step is worth a slide only if it can be seen. The ring is 2π × 76, about 478 points round, so
// 1/1500 of it is about 0.3 of a point, while the later step to 0.9 covers about 190.
TEST(FocusDialCost, ASessionsSecondRedrawsTheRingOnceNotAtEveryFrame) {
    FocusDial dial;
    dial.setProgressNow(0.5);
    dial.show();
    // Lets the paints caused by show() pass before the counter is installed, or they would count
    // against the limit of 3.
    QTest::qWait(50);
    PaintCounter counter;
    dial.installEventFilter(&counter);
    // One second of a 25-minute session: the arc's end moves less than a pixel.
    dial.setProgress(0.5 - 1.0 / 1500);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 1300)
        QTest::qWait(20);
    // The new value must have arrived, so the few repaints are not the result of a change that was
    // dropped.
    EXPECT_NEAR(dial.shownProgress(), 0.5 - 1.0 / 1500, 1e-9);
    EXPECT_LE(counter.paints, 3);
    // A long way still slides: many steps, each one drawn.
    counter.paints = 0;
    dial.setProgress(0.9);
    elapsed.restart();
    while (elapsed.elapsed() < 600)
        QTest::qWait(20);
    EXPECT_GE(counter.paints, 5);
}

// Joins the real controller, popover window and panel to fakes for the status item, the front
// application and the screens. Each test calls make() itself, after any settings it needs. The
// controller is a local there and dies before the fixture's window and view, to which it holds
// pointers.
class MenuPanelViewTest : public MenuBarFixture {
protected:
    FakeDesk desk; // the cats' pictures
    // The controller and the window need each other: the constructor takes the window's address,
    // and bind() then gives the window the finished controller. The caller owns the result, the
    // window only gets a raw pointer. Call it before opening the popover.
    std::unique_ptr<MenuBarController> make() {
        auto c = std::make_unique<MenuBarController>(
            MenuBarController::Services{settings, stats, focus, minutes, clock, scheduler, appFocus,
                                        [this] { return panelServices(); }},
            &view, &window);
        window.bind(c.get());
        return c;
    }
    FakeStatusItemView view;
    FakeAppFocus appFocus;
    FakeScreens screens;
    // Declared after screens, which its constructor uses. The anchor is fixed: an icon 24 points
    // square whose top edge is at 876 + 24 = 900, with y up.
    PopoverWindow window{[] {
                             return PopoverAnchor{Rect{600, 876, 24, 24}, std::nullopt};
                         },
                         screens};
};

TEST_F(MenuPanelViewTest, StartFocusStartsTheChosenSessionAndTheDialShowsItsClock) {
    auto c = make();
    c->togglePopover();
    ASSERT_TRUE(window.isVisible());
    MenuPanel* panel = window.panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 320);
    EXPECT_EQ(panel->clockLabel()->text(), "25:00");
    EXPECT_FALSE(panel->turnOnButton()->isVisible());
    ASSERT_TRUE(panel->startButton());
    // Goes through the button and not focus.start(), so the path from panel to controller to
    // session is covered, with the chosen length of 25 minutes.
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    EXPECT_TRUE(focus.isActive());
    EXPECT_EQ(focus.plannedMinutes(), 25);
    EXPECT_EQ(view.icons.last().clock, "25");
    // 25 minutes are 1500 seconds; 1500 − 61 = 1439, which is 23 × 60 + 59.
    scheduler.advance(61);
    EXPECT_EQ(panel->clockLabel()->text(), "23:59");
    EXPECT_EQ(panel->startButton(), nullptr) << "a running session shows 5 min and Stop";
}

TEST_F(MenuPanelViewTest, TheStartButtonShowsItsWholeTitleBesideTheChips) {
    auto c = make();
    c->togglePopover();
    MenuPanel* panel = window.panel();
    ASSERT_TRUE(panel && panel->startButton());
    // The layout gives the buttons their final widths only once its pending events have run.
    QCoreApplication::processEvents();
    QPushButton* start = panel->startButton();
    EXPECT_GE(start->width(), start->sizeHint().width()) << "\"Start Focus\" is cut";
    // The chips share what is left, each still wide enough for its number.
    const QRect row = start->parentWidget()->contentsRect();
    EXPECT_LE(start->geometry().right(), row.right());
    // The chips are found as the start button's siblings. They have to show their whole text with
    // 4 points to spare, but may be narrower than their size hint, since they give way to the
    // start button.
    for (QAbstractButton* chip : start->parentWidget()->findChildren<QAbstractButton*>()) {
        if (chip == start)
            continue;
        EXPECT_GE(chip->width(), chip->fontMetrics().horizontalAdvance(chip->text()) + 4)
            << chip->text().toStdString();
    }
}

TEST_F(MenuPanelViewTest, TheClockAndCaptionSitOnTheRingsCentre) {
    auto c = make();
    c->togglePopover();
    MenuPanel* panel = window.panel();
    ASSERT_TRUE(panel);
    QCoreApplication::processEvents();
    FocusDial* dial = panel->dial();
    // Taken from a QRectF because QRect::center() rounds to whole pixels: for a rect 176 wide it
    // gives 87, not 88.
    const QPointF ring = QRectF(dial->rect()).center();
    // Label centres in the dial's coordinates, so they compare directly with the ring's centre.
    const auto centreOf = [&](QWidget* w) {
        return QRectF(w->mapTo(dial, QPoint(0, 0)), QSizeF(w->size())).center();
    };
    struct Row {
        const char* name;
        std::function<void()> setUp;
    };
    // The rows run in this order on the same open panel and build on each other: the limit set to
    // 0 stays set until a session of 90 minutes is started explicitly.
    const Row rows[] = {
        {.name = "no session", .setUp = [] {}},
        {.name = "no limit", .setUp = [&] { minutes.set(0); }},
        {.name = "running", .setUp = [&] { focus.start(90); }},
    };
    for (const Row& row : rows) {
        row.setUp();
        // The open panel redraws on a one-second timer, so a second must pass for the new state to
        // reach the labels, then the events that lay them out.
        scheduler.advance(1);
        QCoreApplication::processEvents();
        for (QWidget* w :
             std::initializer_list<QWidget*>{panel->clockLabel(), panel->captionLabel()}) {
            const QPointF at = centreOf(w);
            EXPECT_NEAR(at.x(), ring.x(), 1.0) << row.name << " " << w->objectName().toStdString();
        }
        // Together they stand in the middle of the ring.
        const qreal top = panel->clockLabel()->mapTo(dial, QPoint(0, 0)).y();
        // The two labels are measured as one block, from the clock's top to the caption's bottom;
        // neither is centred vertically by itself.
        const qreal bottom =
            panel->captionLabel()->mapTo(dial, QPoint(0, 0)).y() + panel->captionLabel()->height();
        EXPECT_NEAR((top + bottom) / 2, ring.y(), 6.0) << row.name;
    }
}

TEST_F(MenuPanelViewTest, EscapeClosesThePopoverAndDropsThePanel) {
    auto c = make();
    // Set before the popover opens, so there is an application to give the focus back to.
    appFocus.front = RunningApp{77, std::nullopt};
    c->togglePopover();
    // A QPointer turns null when its object is deleted. The controller lets go of the panel at
    // once, the widget itself goes with the deferred deletes, hence the flush before the last
    // check.
    QPointer<MenuPanel> panel = window.panel();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(c->panel(), nullptr);
    EXPECT_EQ(appFocus.activated.size(), 1) << "Escape gives the focus back";
    flushDeletes();
    EXPECT_FALSE(panel);
}

TEST_F(MenuPanelViewTest, AClosedPopoverLeavesNothingRunning) {
    auto c = make();
    focus.start(25);
    // The status item's refresh and the session's clock.
    const qsizetype timersBefore = scheduler.timers().size();
    c->togglePopover();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(runningAnimations().isEmpty()) << "the dial breathes while open";
    EXPECT_GT(scheduler.timers().size(), timersBefore) << "the panel redraws every second";
    struct Close {
        const char* how;
        std::function<void()> close;
    };
    // Three separate ways into closing: a key event to the window, a click on the status item, and
    // an action of the panel.
    const Close ways[] = {
        {.how = "escape",
         .close =
             [&] {
                 QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                 QApplication::sendEvent(&window, &escape);
             }},
        {.how = "second click", .close = [&] { c->clicked(false); }},
        {.how = "settings action", .close = [&] { c->makeActions().settings(std::nullopt); }},
    };
    for (const Close& way : ways) {
        // On the first round the popover is already open, and toggling it would close it. Later
        // rounds have to open it again.
        if (!window.isVisible())
            c->togglePopover();
        ASSERT_TRUE(window.isVisible()) << way.how;
        way.close();
        EXPECT_FALSE(window.isVisible()) << way.how;
        // Deferred deletes first, then a second of scheduler time, so a timer that ends itself on
        // its next tick has had the chance. The timer count must match exactly: fewer would mean
        // that the close also stopped the status item's refresh or the session's clock.
        flushDeletes();
        scheduler.advance(1.0);
        EXPECT_TRUE(runningAnimations().isEmpty()) << way.how;
        EXPECT_EQ(scheduler.timers().size(), timersBefore) << way.how;
        EXPECT_EQ(window.panel(), nullptr) << way.how;
    }
}

TEST_F(MenuPanelViewTest, WarningRowsShowNamesAsPlainText) {
    settings.setBreed("tux");
    installed = {*Browser::find("com.google.Chrome")};
    states = {{"com.google.Chrome", AutomationState::denied}};
    auto c = make();
    c->togglePopover();
    // Background work first, then the pending calls, so whatever the background work queues is run
    // too and the warning rows are filled.
    scheduler.runAllBackground();
    scheduler.runPending();
    QStringList texts;
    for (QLabel* label : window.panel()->findChildren<QLabel*>()) {
        // A QLabel left on its default format would render a name that looks like markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Tux can't see Google Chrome")) << texts.join("|").toStdString();
    QStringList buttons;
    for (QPushButton* b : window.panel()->findChildren<QPushButton*>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains("Fix…"));
}

// Every text of the popover at its design width, for each cat and every browser we may not
// see, with the guard off ("Turn On" beside the status line) and a four-digit count.
TEST_F(MenuPanelViewTest, EveryTextFitsAtTheDesignWidthForTheLongestNames) {
    // Flips before use, so the browsers alternate, beginning with denied, then notAsked. Both
    // kinds of warning row are therefore on the panel. A browser that is skipped does not flip it.
    bool denied = false;
    for (const Browser& b : Browser::all()) {
        if (b.bundleID == QStringLiteral("com.apple.SafariTechnologyPreview"))
            continue;
        installed.push_back(b);
        states.insert(b.bundleID,
                      (denied = !denied) ? AutomationState::denied : AutomationState::notAsked);
    }
    for (int i = 0; i < 1234; ++i)
        stats.recordTabClosed();
    QStringList cut;
    for (const CatBreed& breed : CatBreed::all()) {
        // Set before the controller and its panel are built, so the texts are made with this cat's
        // name.
        settings.setBreed(breed.id);
        auto c = make();
        c->guardStatus = [] { return GuardStatus::off; };
        c->togglePopover();
        scheduler.runAllBackground();
        scheduler.runPending();
        // The rows' layout, then the window's size after it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        MenuPanel* panel = window.panel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->width(), MenuPanel::kWidth);
        EXPECT_TRUE(panel->turnOnButton()->isVisible());
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(panel) || label->text().isEmpty())
                continue;
            // A wrapping label must fit by height at the width it was given, a single line by its
            // width.
            const QRect room = label->contentsRect();
            const bool fits =
                label->wordWrap()
                    ? label->heightForWidth(room.width()) <= room.height()
                    : label->fontMetrics().horizontalAdvance(label->text()) <= room.width();
            if (!fits)
                cut << breed.name + QStringLiteral(": \"") + label->text() + QLatin1Char('"');
        }
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(panel) || button->text().isEmpty())
                continue;
            // A chip shares its row's width; its number needs only its own.
            const bool push = qobject_cast<QPushButton*>(button) != nullptr;
            // Push buttons must reach their full size hint; other buttons only need room for their
            // text and 4 points.
            if ((push && button->width() < button->sizeHint().width()) ||
                button->fontMetrics().horizontalAdvance(button->text()) + 4 > button->width())
                cut << breed.name + QStringLiteral(": [") + button->text() + QLatin1Char(']');
        }
        // Closes while this round's controller is still alive, and clears the old panel before the
        // next round builds one.
        window.close();
        flushDeletes();
    }
    // Cut texts are gathered over all cats, so one run names them all.
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
}

// The popover with everything it can show: the guard off, a browser to fix and one to allow.
class FullPanelTest : public MenuPanelViewTest {
protected:
    // Returns the panel of an open popover. The browsers, the session and the guard's state are
    // set before the popover opens. The pointer is good until the window is closed and the deletes
    // are flushed, which must happen before the next call.
    MenuPanel* open(bool running) {
        installed = {*Browser::find("com.google.Chrome"), *Browser::find("org.chromium.Chromium")};
        states = {{"com.google.Chrome", AutomationState::denied},
                  {"org.chromium.Chromium", AutomationState::notAsked}};
        if (running)
            focus.start(25);
        controller = make();
        controller->guardStatus = [] { return GuardStatus::off; };
        controller->togglePopover();
        scheduler.runAllBackground();
        scheduler.runPending();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return window.panel();
    }
    // A member, so it outlives open() and keeps serving the popover. On a second call the new
    // controller is bound to the window before the assignment deletes the old one.
    std::unique_ptr<MenuBarController> controller;
};

// Compares two pictures of a control, without and with the keyboard focus, for those that Tab can
// reach. Fewer than 8 changed pixels count as no visible focus mark.
TEST_F(FullPanelTest, EveryControlShowsWhenItHasTheKeyboardFocus) {
    for (bool running : {false, true}) {
        MenuPanel* panel = open(running);
        ASSERT_TRUE(panel);
        QStringList unseen;
        int controls = 0;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(panel) || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            ++controls;
            // Takes the focus away from the control first, or the picture before could already
            // show the mark.
            panel->setFocus();
            const QImage before = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            if (!w->hasFocus()) {
                unseen << w->accessibleName() + QStringLiteral(" takes no focus");
                continue;
            }
            const QImage after = w->grab().toImage();
            int changed = 0;
            for (int y = 0; y < std::min(before.height(), after.height()); ++y)
                for (int x = 0; x < std::min(before.width(), after.width()); ++x)
                    changed += before.pixel(x, y) != after.pixel(x, y);
            if (changed < 8) {
                const auto* b = qobject_cast<QAbstractButton*>(w);
                unseen << (b && !b->text().isEmpty() ? b->text() : w->accessibleName());
            }
        }
        // A lower bound, so the loop cannot pass by finding nothing to look at. A running session
        // has fewer controls, as the start button is gone.
        EXPECT_GE(controls, running ? 4 : 9) << running;
        EXPECT_TRUE(unseen.isEmpty()) << unseen.join(QStringLiteral(", ")).toStdString();
        window.close();
        flushDeletes();
        focus.stop(false);
    }
}

// What a screen reader gets over AT-SPI: Qt's accessibility tree of the popover.
TEST_F(FullPanelTest, AScreenReaderFindsEveryControlWithItsNameRoleAndState) {
    settings.setBreed("earl");
    MenuPanel* panel = open(false);
    ASSERT_TRUE(panel);
    // Filled by walking down from the window, as a screen reader does. Asking for a widget's
    // interface directly would succeed even for one that cannot be reached from the window; here
    // such a widget is missing and is reported as nameless.
    QHash<QWidget*, QAccessibleInterface*> byWidget;
    // A std::function because the walk calls itself. Nodes that are not widgets are not stored,
    // but their children are still visited.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node)
            return;
        if (auto* w = qobject_cast<QWidget*>(node->object()))
            byWidget.insert(w, node);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&window));
    QStringList nameless;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* node = byWidget.value(w);
        if (!node || node->text(QAccessible::Name).isEmpty())
            nameless << QString::fromLatin1(w->metaObject()->className());
    }
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(QStringLiteral(", ")).toStdString();

    // The chips say their length and which one is chosen.
    QStringList chips;
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
        if (!b->isCheckable())
            continue;
        QAccessibleInterface* node = byWidget.value(b);
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->state().checkable);
        // The star marks the checked chip, so one list compares names, order and choice together.
        chips << node->text(QAccessible::Name) + (node->state().checked ? "*" : "");
    }
    EXPECT_EQ(chips, (QStringList{"15 minutes", "25 minutes*", "50 minutes", "90 minutes",
                                  "No time limit"}));
    // The drawn parts: the dial as a progress bar with its value, the portrait as a picture of
    // the cat, the warnings as a group.
    QAccessibleInterface* dial = byWidget.value(panel->dial());
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->role(), QAccessible::ProgressBar);
    ASSERT_TRUE(dial->valueInterface());
    // 25 / 90 = 0.2778, which rounds to 28 percent.
    EXPECT_EQ(dial->valueInterface()->currentValue().toInt(), 28) << "25 of 90 minutes";
    EXPECT_EQ(dial->text(QAccessible::Description), "25:00, minutes");
    bool portrait = false;
    bool group = false;
    // The hash has no fixed order, so the loop only notes whether such a node turned up.
    for (auto it = byWidget.constBegin(); it != byWidget.constEnd(); ++it) {
        portrait = portrait || (it.value()->role() == QAccessible::Graphic &&
                                it.value()->text(QAccessible::Name) == "Earl Grey");
        group = group || it.value()->role() == QAccessible::Grouping;
    }
    EXPECT_TRUE(portrait);
    EXPECT_TRUE(group);
}

// The message is over 500 characters and holds tags, a quote and an &, so it checks both that
// markup is shown as typed and that the cut ends in an ellipsis.
TEST(ToastWindowView, ButtonsRunTheirClosuresAndALongTextIsCutToTwoLines) {
    QStringList log;
    const QString name = QString("<b>") + QString(500, 'x') + "\" & more</b>";
    ToastContent content{"Nori closed " + name + ". Back to focus!", "Oops, I need it",
                         [&] { log << "action"; }, [&] { log << "close"; }};
    // Declared before the surface that takes its address, so it is destroyed after it.
    FakeWindowManagerHints hints;
    ToastWindowSurface surface(content, &hints);
    ToastWindow* w = surface.window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->message()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->message()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(w->message()->heightForWidth(w->message()->maximumWidth()),
              2 * w->message()->fontMetrics().lineSpacing() + 4);
    // The window is wider than the visible toast by the shadow on both sides.
    EXPECT_LE(surface.fittingSize().width, ToastWindow::kMaxWidth + 2 * ToastWindow::kShadow);
    // Together these flags keep the toast above other windows without taking the keyboard from the
    // application in use.
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QTest::mouseClick(w->actionButton(), Qt::LeftButton);
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList({"action", "close"}));
}

} // namespace
