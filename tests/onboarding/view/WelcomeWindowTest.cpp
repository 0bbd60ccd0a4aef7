/*
 * Drives the real tour window over fake platform services and checks what its steps show, draw,
 * stop and report. The fixture gives the fakes to the window's factory and lets a controller own
 * the window; tests open it through that controller, move it through its flow, and end running
 * animations by jumping to their last moment. Picks, closed tabs and window lists go in through
 * the same fakes the window was given, so their effects reach it by its own connections. Closing
 * only schedules the window's deletion, so a test that needs it gone has to deliver the deferred
 * deletes itself.
 */
#include "onboarding/view/WelcomeWindow.h"
#include "../TourFixture.h"
#include "model/CatBreed.h"
#include "onboarding/PhoneRow.h"
#include "onboarding/view/WelcomeTour.h"
#include "platform/RandomSource.h"
#include "settings/PaneTexts.h"
#include "settings/view/BrowserListView.h"
#include "settings/view/CatGrid.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <random>

namespace {
// The live cat as the stages see it: a widget that knows which cat it plays.
class RecordingCat : public QWidget {
public:
    RecordingCat(const QString& breed, const QString& anim, QWidget* parent)
        : QWidget(parent), breed(breed), anim(anim) {}
    // Written in place by the fixture's setCatBreed hook, so a test reads here the breed the stage
    // last asked for.
    QString breed;
    QString anim;
};

// The stand-in cats under `root` (it has no meta-object of its own to find them by).
QList<RecordingCat*> catsIn(QWidget* root) {
    QList<RecordingCat*> out;
    // findChildren returns descendants only, so a root that is itself a cat would not be listed.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (auto* cat = dynamic_cast<RecordingCat*>(w))
            out << cat;
    }
    return out;
}

// A real generator with a fixed seed: the draws differ from one another but come in the same order
// on each run, and no test has to queue values for them.
class SeededRandom : public RandomSource {
public:
    double unit() override { return std::uniform_real_distribution<double>(0, 1)(m_engine); }

private:
    std::mt19937 m_engine{7};
};

// Counts the paints of a window and everything in it.
class PaintCounter : public QObject {
public:
    // Watches the window and the widgets it has at this moment. Widgets made later are not
    // counted, so build the counter once the step is complete. Qt drops the filter when the
    // counter is destroyed.
    explicit PaintCounter(QWidget* window) {
        window->installEventFilter(this);
        for (QWidget* w : window->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    // Class names rather than a bare count, so that a failure tells which widget painted.
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted << QString::fromUtf8(watched->metaObject()->className());
        // False lets the event go on to its widget; true would swallow the paint and change what
        // is being watched.
        return false;
    }
};
} // namespace

// The real window over the fakes, offscreen; the live cats are stand-ins.
struct WelcomeWindowTest : ::testing::Test {
    FakeDesk desk;
    RecordingHooks hooks;
    FakeLoginItem login;
    SeededRandom random;
    // Declared last so that it is destroyed first: the controller and its window hold on to the
    // fakes above, which have to outlive them.
    std::unique_ptr<OnboardingWindow> controller;

    WelcomeWindowTest() {
        WelcomeServices services{desk.core.settings(), desk.core.stats(), desk.platform.scheduler,
                                 desk.platform.workspace, desk.platform.automation};
        services.hooks = &hooks;
        services.hasTray = [] { return true; };
        // The hooks capture the fixture rather than this local, so they keep working after the
        // constructor has returned, for as long as the fixture lives.
        services.stages.wallTime = [this] { return desk.platform.clock.wallTime(); };
        services.stages.random = &random;
        services.stages.liveCat = [](const QString& breed, const QString& anim, QWidget* parent) {
            return new RecordingCat(breed, anim, parent);
        };
        services.stages.setCatBreed = [](QWidget* cat, const QString& breed) {
            // The static cast holds because the liveCat hook above makes nothing but
            // RecordingCats.
            static_cast<RecordingCat*>(cat)->breed = breed;
        };
        services.windows = &desk.platform.windows;
        desk.platform.workspace.install("org.chromium.Chromium");
        // The coverage test lists our own window under this pid, which is how it is told from the
        // windows of others.
        desk.platform.workspace.setOwnPid(4242);
        // The settings window's grid and browser list, as the launch plugs them in.
        services.catPicker = [this](QWidget* parent) {
            return makeTourCatPicker(desk.core.settings(), &desk.core.images(), parent);
        };
        services.permissionList = [this](QWidget* parent) {
            return new BrowserListView(desk.core.script(), desk.platform.workspace,
                                       desk.platform.scheduler, parent);
        };
        controller = std::make_unique<OnboardingWindow>(
            OnboardingWindow::Context{desk.core.settings(), hooks, &desk.platform.appWindows,
                                      &login},
            welcomeWindowFactory(services));
    }
    // Null when the controller has no window; openAt takes that as the sign to show one.
    WelcomeWindow* window() { return dynamic_cast<WelcomeWindow*>(controller->window()); }

    // Runs every one-shot motion of the window to its end: the move between steps, the dots'
    // spring, a burst of confetti, a badge growing in. Each must end, and by 4 s.
    static void settle(QWidget* w) {
        for (QAbstractAnimation* a : w->findChildren<QAbstractAnimation*>()) {
            if (a->state() == QAbstractAnimation::Stopped)
                continue;
            // Qt reports a total duration of -1 for an animation that loops for ever, so this
            // catches one that could not be run to its end.
            EXPECT_GE(a->totalDuration(), 0) << "an animation that never ends";
            EXPECT_LE(a->totalDuration(), 4000);
            // Reaching the total duration applies the last value, stops the animation and emits
            // finished, just as if the time had passed. That lets the window do its work at the
            // end of a move without any real waiting.
            a->setCurrentTime(a->totalDuration());
        }
    }
    // Opens the window at a step, with the move there over.
    WelcomeWindow* openAt(int step) {
        if (!window()) {
            controller->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
            QCoreApplication::processEvents();
        }
        WelcomeWindow* w = window();
        // Walks one step at a time from wherever the window stands, so at most one of the two
        // loops does anything: from step 3, openAt(5) calls next twice and openAt(1) calls back
        // twice. The state gathered on earlier steps is kept.
        while (w->flow().step() < step)
            w->flow().next();
        while (w->flow().step() > step)
            w->flow().back();
        settle(w);
        return w;
    }
};

TEST_F(WelcomeWindowTest, ClosingNeverQuitsAndFreesTheWindowAfterItsHandler) {
    // Qt would otherwise ask the application to quit by itself when its last window closes. The
    // setting belongs to the application, so it stays in force for tests that run later in the
    // same process.
    qApp->setQuitOnLastWindowClosed(false);
    controller->show();
    // A QPointer turns null when its object is destroyed, which tells a window that is merely
    // closed from one that has been freed.
    QPointer<WelcomeWindow> shown = window();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(760, 640));
    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    shown->QWidget::close();
    EXPECT_TRUE(shown); // still there right after its close handler
    EXPECT_FALSE(controller->isOpen());
    EXPECT_TRUE(desk.core.settings().didOnboard());
    EXPECT_EQ(hooks.closedCalls, 1);
    // No event loop is running here to carry out a pending deleteLater, so it is delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(quit);
}

TEST_F(WelcomeWindowTest, AQuitWithTheTourOpenBringsItBackNextTime) {
    watchForQuit(*controller);
    controller->show();
    // Queued so that the quit comes once exec is running; a quit called before the loop starts
    // would not end it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    // An upper bound: if the quit were lost, the loop would still end after 10 s. The result of
    // exec is not looked at; the two checks below decide. A plain close sets didOnboard and calls
    // the closed hook, while a quit must do neither.
    QTimer::singleShot(10'000, qApp, [] { QCoreApplication::exit(1); });
    QCoreApplication::exec();
    EXPECT_FALSE(desk.core.settings().didOnboard());
    EXPECT_EQ(hooks.closedCalls, 0);
}

TEST_F(WelcomeWindowTest, TheFooterFollowsTheStepAndReturnPressesTheMainButton) {
    controller->show();
    WelcomeWindow* w = window();
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(w);
    struct Row {
        int step;
        bool back;
        bool skip;
        const char* title;
    };
    // Back is missing on the first step only, Skip appears on steps 3 and 4 only, and the main
    // button changes its caption on the first and last steps.
    const Row rows[] = {{.step = 0, .back = false, .skip = false, .title = "Get Started"},
                        {.step = 1, .back = true, .skip = false, .title = "Continue"},
                        {.step = 2, .back = true, .skip = false, .title = "Continue"},
                        {.step = 3, .back = true, .skip = true, .title = "Continue"},
                        {.step = 4, .back = true, .skip = true, .title = "Continue"},
                        {.step = 5, .back = true, .skip = false, .title = "Start Using Brisko"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        ASSERT_EQ(w->flow().step(), r.step);
        // isVisibleTo asks whether the button would show whenever the window does, so the answer
        // does not depend on the window being on screen already.
        EXPECT_EQ(w->backButton()->isVisibleTo(w), r.back);
        EXPECT_EQ(w->skipButton()->isVisibleTo(w), r.skip);
        EXPECT_EQ(w->primaryButton()->text(), QString::fromUtf8(r.title));
        // Nothing else moves the tour in this loop, so the step check at the top of the next row
        // also proves that this press worked. The last row does not press, because there Return
        // closes the window.
        if (r.step < 5)
            QTest::keyClick(w, Qt::Key_Return);
    }
    QPointer<WelcomeWindow> last = w;
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_FALSE(controller->isOpen());
    EXPECT_TRUE(desk.core.settings().didOnboard());
    // Comparing the whole list also rules out a second registration or any other call.
    EXPECT_EQ(login.calls, QStringList{"register"});
}

TEST_F(WelcomeWindowTest, TheTryStageTurnsDoneWhenATabIsClosed) {
    controller->show();
    WelcomeWindow* w = window();
    for (int i = 0; i < 4; ++i)
        w->flow().next();
    // Looked up again at each use, so that no pointer is kept across a change of phase that might
    // replace the stage.
    auto stage = [&] { return w->stage()->findChild<TryStage*>(); };
    ASSERT_TRUE(stage());
    EXPECT_EQ(stage()->phase(), TryPhase::ready);
    EXPECT_FALSE(stage()->showsCapsule());
    w->runner()->openShorts();
    EXPECT_EQ(stage()->phase(), TryPhase::watching);
    EXPECT_TRUE(stage()->showsCapsule());
    // Recorded in the shared statistics and not told to the window, so the stage can only learn of
    // it through the service it was given.
    desk.core.stats().recordTabClosed();
    EXPECT_EQ(stage()->phase(), TryPhase::done);
    EXPECT_TRUE(stage()->confetti());
}

namespace {
// The height a page's content asks for at its width.
int neededHeight(QWidget* page) {
    QLayout* l = page->layout();
    // Brings a pending layout up to date first, or the hints could still describe the content from
    // before the last change.
    l->activate();
    // Wrapped text gets taller as the page gets narrower, so its height has to be asked for at the
    // real width. The plain size hint knows nothing of that width.
    return l->hasHeightForWidth() ? l->totalHeightForWidth(page->width())
                                  : l->totalSizeHint().height();
}
} // namespace

TEST_F(WelcomeWindowTest, EveryPageFitsAboveTheFooterWithThisMachinesFonts) {
    controller->show();
    WelcomeWindow* w = window();
    ASSERT_TRUE(w);
    struct Row {
        int step;
        bool guardOff;   // the try page with its banner
        bool tryPending; // and its hint
    };
    // The row with the banner and the hint comes after the plain row of step 4, because it starts
    // a try that nothing in this loop takes back.
    const Row rows[] = {{.step = 0}, {.step = 1}, {.step = 2},
                        {.step = 3}, {.step = 4}, {.step = 4, .guardOff = true, .tryPending = true},
                        {.step = 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << (r.guardOff ? " guard off" : ""));
        // Set before the move, so that a page built on the way already sees this row's status.
        hooks.status = r.guardOff ? GuardStatus::off : GuardStatus::guarding;
        if (r.tryPending)
            w->runner()->openShorts();
        while (w->flow().step() < r.step)
            w->flow().next();
        while (w->flow().step() > r.step)
            w->flow().back();
        if (r.guardOff) { // rebuilt with the new status
            w->flow().back();
            w->flow().next();
        }
        QWidget* page = w->page();
        // The page's rectangle in window coordinates, so that it can be compared with the buttons
        // and dots whatever their parents are.
        const QRect onWindow(page->mapTo(w, QPoint(0, 0)), page->size());
        EXPECT_LE(neededHeight(page), page->height());
        // The page sits between the stage and the footer's buttons, 44 in from the sides.
        EXPECT_EQ(onWindow.top(), 340 + 24);
        EXPECT_EQ(onWindow.left(), 44);
        // QRect's right() and bottom() name the last pixel inside, hence the + 1 here and below: a
        // page 672 wide starting at 44 has right() 715, and 716 is 760 - 44.
        EXPECT_EQ(onWindow.right() + 1, 760 - 44);
        const QRect back(w->backButton()->mapTo(w, QPoint(0, 0)), w->backButton()->size());
        const QRect primary(w->primaryButton()->mapTo(w, QPoint(0, 0)), w->primaryButton()->size());
        EXPECT_LE(onWindow.bottom(), primary.top());
        // The buttons 24 in from the sides and 18 from the bottom, the dots between them.
        EXPECT_EQ(primary.right() + 1, 760 - 24);
        EXPECT_EQ(primary.bottom() + 1, 640 - 18);
        // The first step hides its back button, so its position is not checked there.
        if (r.step > 0) {
            EXPECT_EQ(back.left(), 24);
        }
        const QRect dots(w->dots()->mapTo(w, QPoint(0, 0)), w->dots()->size());
        EXPECT_EQ(dots.center().y(), primary.center().y());
        // 380 is half of 760. The tolerance covers whole-number centres: dots 100 wide starting at
        // 330 end at 429, and their centre comes out as 379.
        EXPECT_NEAR(dots.center().x(), 380, 1);
    }
}

namespace {
// Global because a Qt message handler is a plain function and cannot carry a captured list.
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

// The cat step's names are set in pixels: drawing them must not make a font of no size.
TEST_F(WelcomeWindowTest, TheCatStepDrawsWithoutAWarning) {
    controller->show();
    WelcomeWindow* w = window();
    ASSERT_TRUE(w);
    while (w->flow().step() < 2)
        w->flow().next();
    g_warnings.clear();
    // The handler serves the whole process, so the earlier one has to be put back right after the
    // drawing, or the messages of later tests would vanish into keepWarnings.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    // grab paints the page at once, hidden or not, so the drawing falls between the two handler
    // changes without waiting for a paint event.
    w->page()->grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WelcomeWindowTest, PickingACatOnStepTwoChangesTheBigCatAtOnce) {
    WelcomeWindow* w = openAt(2);
    auto* grid = w->page()->findChild<CatGrid*>();
    ASSERT_TRUE(grid);
    const auto knight = catGridIndex("knight");
    ASSERT_TRUE(knight);
    // Clicks the cell instead of setting the breed, so the whole path is covered, from the grid
    // through the settings to the cat on the stage.
    QTest::mouseClick(grid->cell(*knight), Qt::LeftButton);
    EXPECT_EQ(desk.core.settings().breed(), "knight");
    const auto cats = catsIn(w->stage());
    // Stops the test unless there is exactly one cat, so the index below is valid.
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats[0]->breed, "knight");
    EXPECT_EQ(cats[0]->anim, "happy");
}

namespace {
// Every text the window shows, its page's and its stage's.
QStringList shownTexts(WelcomeWindow* w) {
    QStringList out;
    for (QWidget* root : {w->page(), w->stage()}) {
        for (QLabel* l : root->findChildren<QLabel*>()) {
            // A label that is hidden within the window is left out, since its text is not on show.
            if (l->isVisibleTo(w))
                out << l->text();
        }
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (b->isVisibleTo(w))
                out << b->text();
        }
        // Stages paint their words themselves, with no labels to find, so they are asked for their
        // texts.
        auto stages = root->findChildren<Stage*>();
        // findChildren leaves out the root, and the root may itself be a stage.
        if (auto* s = qobject_cast<Stage*>(root))
            stages << s;
        for (Stage* s : stages) {
            for (const StageText& t : s->texts())
                out << t.text;
        }
    }
    return out;
}
} // namespace

TEST_F(WelcomeWindowTest, EveryTextAndPictureNamingTheCatFollowsAPickFromAnywhere) {
    struct Row {
        int step;
        const char* shows; // a text that names the cat, with "%1" for the name
    };
    // A row without a text still checks that the old name is gone and that the cats on the stage
    // have changed. Step 4 comes twice because its page and its running try each name the cat.
    const Row rows[] = {{0, "Meet %1."},
                        {1, "%1 jumps onto this window. Nothing gets closed."},
                        {2, nullptr},
                        {3, "Let %1 see your browser."},
                        {4, "Open a YouTube Short. %1 stares for a second, then runs over and "
                            "closes it."},
                        {4, "%1 is watching…"},
                        {5, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        // Undoes the pick of the row before, so that each row sees a change from Nori to the
        // knight.
        desk.core.settings().setBreed("nori");
        WelcomeWindow* w = openAt(r.step);
        // The watching text needs a try under way. The condition keeps a try that has already
        // begun from being started again.
        if (r.step == 4 && !w->flow().tryStart())
            w->runner()->openShorts();
        // A pick made elsewhere: the tray's menu or the settings window.
        desk.core.settings().setBreed("knight");
        const QStringList texts = shownTexts(w);
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains("Nori")) << t.toStdString();
        if (r.shows) {
            // The texts hold characters beyond ASCII, such as the ellipsis, so they are read as
            // UTF-8. With the name filled in, the first row looks for "Meet Sir Pounce."
            EXPECT_TRUE(texts.contains(QString::fromUtf8(r.shows).arg("Sir Pounce")))
                << texts.join(" | ").toStdString();
        }
        for (RecordingCat* cat : catsIn(w->stage()))
            EXPECT_EQ(cat->breed, "knight") << cat->anim.toStdString();
    }
}

TEST_F(WelcomeWindowTest, StepsSlideFadeAndGrowInTheDirectionOfTheMoveThenRest) {
    WelcomeWindow* w = openAt(0);
    // Not settled, so that the move is caught while it runs.
    w->flow().next();
    QVariantAnimation& move = w->stepMove();
    ASSERT_EQ(move.state(), QAbstractAnimation::Running);
    EXPECT_EQ(move.duration(), TourTimelines::springMilliseconds(0.45));
    // Till the move is over its two pictures stand in for the pages and the stages.
    EXPECT_TRUE(w->pageMove()->isVisible());
    EXPECT_TRUE(w->stageMove()->isVisible());
    EXPECT_FALSE(w->page()->isVisible());
    EXPECT_FALSE(w->stage()->isVisible());
    EXPECT_TRUE(w->pageMove()->forward());
    move.setCurrentTime(move.duration() / 2);
    // Half the time is not half the way: the progress has to follow the spring's curve, and both
    // pictures have to follow the same one.
    EXPECT_DOUBLE_EQ(w->pageMove()->progress(), TourTimelines::springEasing(0.5));
    EXPECT_DOUBLE_EQ(w->stageMove()->progress(), TourTimelines::springEasing(0.5));
    // Half way the new page is still to the right of its place, and fading in.
    const QImage half = w->pageMove()->grab().toImage();
    move.setCurrentTime(move.duration());
    EXPECT_EQ(move.state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(w->pageMove()->isVisible());
    EXPECT_FALSE(w->stageMove()->isVisible());
    EXPECT_TRUE(w->page()->isVisible());
    EXPECT_TRUE(w->stage()->isVisible());
    // The same area of the window at rest. If it equalled the picture taken half way, the move
    // would have drawn nothing of its own.
    EXPECT_NE(half, w->grab(w->pageMove()->geometry()).toImage());

    // Left running on purpose, so that the next call of next() meets a move that is not over.
    w->flow().back();
    EXPECT_FALSE(w->pageMove()->forward());
    // A second move while one runs ends the first at once.
    w->flow().next();
    EXPECT_EQ(w->flow().step(), 1);
    // The stage already belongs to step 1 before its move has ended, so the flow and the window
    // agree at once.
    EXPECT_TRUE(w->stage()->inherits("RulesStage"));
    settle(w);
    // Once over, nothing of the move is left running.
    for (QAbstractAnimation* a : w->findChildren<QAbstractAnimation*>())
        EXPECT_EQ(a->state(), QAbstractAnimation::Stopped) << a->metaObject()->className();
}

TEST_F(WelcomeWindowTest, TheDotsSpringToTheNewStep) {
    WelcomeWindow* w = openAt(1);
    auto springs = w->dots()->findChildren<QVariantAnimation*>();
    // The list is taken before the move, so the checks below also show that the dots use this same
    // animation for it and do not make another.
    ASSERT_EQ(springs.size(), 1);
    w->flow().next();
    QVariantAnimation* spring = springs[0];
    EXPECT_EQ(spring->state(), QAbstractAnimation::Running);
    EXPECT_EQ(spring->duration(), TourTimelines::springMilliseconds(0.5));
    spring->setCurrentTime(spring->duration() / 2);
    // Half way the old dot and the new one share the width between them.
    const QImage mid = w->dots()->grab().toImage();
    spring->setCurrentTime(spring->duration());
    EXPECT_NE(mid, w->dots()->grab().toImage());
    EXPECT_EQ(spring->state(), QAbstractAnimation::Stopped);
}

// Nothing is drawn when nothing changes: with the clock standing still, a step that has
// shown its one-shot motions draws nothing more.
TEST_F(WelcomeWindowTest, AStepAtRestDrawsNothingWhileNothingMoves) {
    for (int step = 0; step <= TourFlow::kLast; ++step) {
        SCOPED_TRACE(step);
        WelcomeWindow* w = openAt(step);
        // Gives motions that start only after the window has settled a chance to begin, so that
        // the second settle can end them too.
        QTest::qWait(50);
        settle(w);
        // Delivers the repaints caused by settling before the counter is installed; otherwise they
        // would be taken for drawing at rest.
        QCoreApplication::processEvents();
        PaintCounter paints(w);
        // Real time, during which the fake clock stands still: a timer that repaints regardless of
        // the clock would show up here.
        QTest::qWait(400);
        EXPECT_TRUE(paints.painted.isEmpty()) << paints.painted.join(", ").toStdString();
    }
}

TEST_F(WelcomeWindowTest, AMinimisedOrHiddenWindowStopsEveryPicture) {
    for (int step : {0, 1, 3, 4, 5}) {
        SCOPED_TRACE(step);
        WelcomeWindow* w = openAt(step);
        // Finds the stages afresh each time and insists on at least one, so the loops below cannot
        // pass by having nothing to check.
        auto pictures = [&] {
            auto all = w->findChildren<Stage*>();
            EXPECT_FALSE(all.isEmpty());
            return all;
        };
        for (Stage* s : pictures())
            EXPECT_TRUE(s->running()) << s->metaObject()->className();
        w->showMinimized();
        EXPECT_FALSE(w->showing());
        for (Stage* s : pictures())
            EXPECT_FALSE(s->running()) << s->metaObject()->className();
        // The clocks are checked apart from the stages: a stage that called itself stopped while
        // its clock went on would still be caught.
        for (MotionClock* c : w->findChildren<MotionClock*>())
            EXPECT_FALSE(c->running());
        w->showNormal();
        EXPECT_TRUE(w->showing());
        for (Stage* s : pictures())
            EXPECT_TRUE(s->running()) << s->metaObject()->className();
    }
    WelcomeWindow* w = window();
    // Hiding is tried once, on the last step visited, after showNormal has set the pictures going
    // again.
    w->hide();
    for (MotionClock* c : w->findChildren<MotionClock*>())
        EXPECT_FALSE(c->running());
}

TEST_F(WelcomeWindowTest, AWindowCoveredByOthersStopsItsPicturesTillItShowsAgain) {
    WelcomeWindow* w = openAt(1);
    const QRect frame = w->frameGeometry();
    auto windowAt = [](qint64 pid, const QRect& r) {
        return WindowInfo{
            pid, 0, double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    };
    struct Row {
        const char* what;
        QList<WindowInfo> windows; // front to back
        bool showing;
    };
    // The rows build on each other: the window goes out of sight and comes back more than once.
    // For the two halves of a frame 640 high, the upper window ends at offset 320 and the lower
    // one starts at 319, so they overlap by a pixel and leave no gap, though neither covers the
    // frame alone.
    const Row rows[] = {
        {"a browser over all of it",
         {windowAt(77, frame.adjusted(-40, -40, 40, 40)), windowAt(4242, frame)},
         false},
        {"two windows over a half each",
         {windowAt(77, frame.adjusted(0, 0, 0, -frame.height() / 2)),
          windowAt(78, frame.adjusted(0, frame.height() / 2 - 1, 0, 0)), windowAt(4242, frame)},
         false},
        {"part of it still in sight",
         {windowAt(77, frame.adjusted(0, 0, -100, 0)), windowAt(4242, frame)},
         true},
        {"in front of the browser", {windowAt(4242, frame), windowAt(77, frame)}, true},
        {"over it again", {windowAt(77, frame), windowAt(4242, frame)}, false},
        {"the browser gone", {windowAt(4242, frame)}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        desk.platform.windows.setWindows(r.windows);
        // The scheduler is a fake, so this passes at once; it gives the window the time it needs
        // to notice the new list.
        desk.platform.scheduler.advance(2.1);
        EXPECT_EQ(w->showing(), r.showing);
        for (Stage* s : w->findChildren<Stage*>())
            EXPECT_EQ(s->running(), r.showing) << s->metaObject()->className();
    }
}

namespace {
// The cats whose names take the most room in the grid's caption and in a title.
QStringList widestNames(const QFont& font, int count) {
    QList<CatBreed> cats = CatBreed::all();
    const QFontMetrics fm(font);
    // Widest first, measured with the fonts of this machine, so the cats chosen can differ from
    // one machine to another.
    std::sort(cats.begin(), cats.end(), [&](const CatBreed& a, const CatBreed& b) {
        return fm.horizontalAdvance(a.name) > fm.horizontalAdvance(b.name);
    });
    QStringList ids;
    // The second condition keeps the loop within the list when more names are asked for than there
    // are cats.
    for (int i = 0; i < count && i < cats.size(); ++i)
        ids << cats[i].id;
    return ids;
}

// Every text of the window that does not fit where it is drawn.
QStringList cutTexts(WelcomeWindow* w) {
    QStringList cut;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(w) || l->text().isEmpty())
            continue;
        // A wrapped label is cut when it needs more height than it has at its present width; a
        // label on one line is cut when it needs more width.
        const bool fits = l->wordWrap() ? l->heightForWidth(l->width()) <= l->height()
                                        : l->sizeHint().width() <= l->width();
        if (!fits)
            cut << l->text();
    }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(w) || b->text().isEmpty())
            continue;
        if (qobject_cast<CatGrid*>(b->parentWidget())) {
            // The grid's cells write the cat's name under its picture.
            if (QFontMetrics(b->font()).horizontalAdvance(b->accessibleName()) > b->width() - 4)
                cut << b->accessibleName();
        } else if (b->sizeHint().width() > b->width()) {
            cut << b->text();
        }
    }
    for (Stage* s : w->findChildren<Stage*>()) {
        for (const StageText& t : s->texts()) {
            // Laid out with the box and flags the stage reports, so wrapped texts are measured as
            // wrapped. Half a point of excess is let through for rounding.
            const QRectF needed = QFontMetricsF(t.font).boundingRect(t.box, t.flags, t.text);
            if (needed.width() > t.box.width() + 0.5 || needed.height() > t.box.height() + 0.5)
                cut << t.text;
        }
    }
    return cut;
}
} // namespace

TEST_F(WelcomeWindowTest, NoTextIsCutOnAnyStepForTheLongestNames) {
    // Two names for the title's font and two for the caption's, since the widest in one need not
    // be the widest in the other. A cat on both lists is simply gone through twice.
    for (const QString& id :
         widestNames(TourPaint::font(28, QFont::Bold), 2) + widestNames(TourPaint::font(11), 2)) {
        desk.core.settings().setBreed(id);
        for (int step = 0; step <= TourFlow::kLast; ++step) {
            SCOPED_TRACE(testing::Message() << id.toStdString() << " step " << step);
            WelcomeWindow* w = openAt(step);
            if (step == 4) {
                // With its banner, the try under way and the hint naming the browser.
                hooks.status = GuardStatus::off;
                w->runner()->openShorts();
                // Leaving the step and coming back rebuilds its page with the status set above.
                w->flow().back();
                w->flow().next();
                settle(w);
            }
            EXPECT_TRUE(cutTexts(w).isEmpty()) << cutTexts(w).join(" | ").toStdString();
            // Restored at once, so that the following steps and the next cat start with the guard
            // on.
            hooks.status = GuardStatus::guarding;
        }
        // Closes and frees the window, so that openAt makes a new one for the next name. In the
        // old window, the try begun on step 4 would still be under way.
        controller->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WelcomeWindowTest, TheKeyboardsFocusShowsOnEveryControlOfEveryStep) {
    for (int step = 0; step <= TourFlow::kLast; ++step) {
        SCOPED_TRACE(step);
        WelcomeWindow* w = openAt(step);
        QApplication::setActiveWindow(w);
        // A group of exclusive choices (the cat grid, the size picker) is one stop of the Tab
        // key, as radio buttons are; the arrow keys move within it.
        const auto stop = [](QWidget* c) {
            // An exclusive button stands for its parent, so a whole group counts as one entry in
            // both sets.
            const auto* choice = qobject_cast<QAbstractButton*>(c);
            return choice && choice->autoExclusive() ? c->parentWidget() : c;
        };
        QSet<QWidget*> controls;
        const QList<QWidget*> widgets = w->findChildren<QWidget*>();
        for (QWidget* c : widgets) {
            // TabFocus is one bit of the policy: a control that takes focus by click alone is not
            // expected to be reached.
            if (c->isVisibleTo(w) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
                controls.insert(stop(c));
        }
        ASSERT_FALSE(controls.isEmpty());
        QSet<QWidget*> reached;
        // The bound ends the loop when some control cannot be reached by Tab; the size check at
        // the end then reports it, and the test does not hang.
        for (int i = 0; i < 3 * widgets.size() && reached != controls; ++i) {
            // The key goes to the widget that has the focus, as a typed one would, and to the
            // window while nothing has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w,
                            Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !controls.contains(stop(focus)))
                continue;
            reached.insert(stop(focus));
            // It looks otherwise with the focus than without it.
            const QRect around = QRect(focus->mapTo(w, QPoint(0, 0)), focus->size())
                                     .adjusted(-5, -5, 5, 5)
                                     .intersected(w->rect());
            // The area is five pixels larger than the control on each side, as a focus ring may be
            // drawn outside it, and is clipped to the window.
            const QImage focused = w->grab(around).toImage();
            focus->clearFocus();
            QCoreApplication::processEvents();
            const QImage plain = w->grab(around).toImage();
            EXPECT_NE(focused, plain)
                << focus->metaObject()->className() << " " << focus->accessibleName().toStdString();
            // Gives the focus back after the picture without it, so that the next Tab goes on from
            // this control.
            focus->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(reached.size(), controls.size());
    }
}

TEST_F(WelcomeWindowTest, TheCustomDrawnPartsTellAScreenReaderWhatTheyAre) {
    WelcomeWindow* w = openAt(0);
    // Queried once and kept, so the checks after the move show that the same interface reports the
    // new step and not a value stored when it was made.
    QAccessibleInterface* dots = QAccessible::queryAccessibleInterface(w->dots());
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->role(), QAccessible::ProgressBar);
    // The flow counts from 0 and the spoken text from 1, so step 0 is read as "Step 1 of 6".
    EXPECT_EQ(dots->text(QAccessible::Name), "Step 1 of 6");
    ASSERT_TRUE(dots->valueInterface());
    EXPECT_EQ(dots->valueInterface()->currentValue().toInt(), 1);
    EXPECT_EQ(dots->valueInterface()->maximumValue().toInt(), 6);
    EXPECT_FALSE(dots->state().invisible);
    w->flow().next();
    settle(w);
    EXPECT_EQ(dots->text(QAccessible::Name), "Step 2 of 6");
    EXPECT_EQ(dots->valueInterface()->currentValue().toInt(), 2);

    for (int step = 0; step <= TourFlow::kLast; ++step) {
        SCOPED_TRACE(step);
        w = openAt(step);
        auto stages = w->stage()->findChildren<Stage*>();
        // On some steps the stage itself may be the picture, and findChildren would leave it out.
        if (auto* s = qobject_cast<Stage*>(w->stage()))
            stages << s;
        stages << static_cast<Stage*>(w->wallpaper());
        for (Stage* s : stages) {
            if (qobject_cast<Wallpaper*>(s) || qobject_cast<Confetti*>(s))
                continue; // backdrops, no pictures of their own
            QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(s);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->role(), QAccessible::Graphic) << s->metaObject()->className();
            EXPECT_FALSE(picture->text(QAccessible::Name).isEmpty());
            EXPECT_FALSE(picture->state().invisible);
        }
    }
    w = openAt(0);
    QStringList chips;
    for (QWidget* c : w->page()->findChildren<QWidget*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        // Labels have the same role, so they are left out to keep only the chips that draw
        // themselves. The comparison below checks their number and order as well as their words.
        if (a && a->role() == QAccessible::StaticText && !qobject_cast<QLabel*>(c))
            chips << a->text(QAccessible::Name);
    }
    EXPECT_EQ(chips, QStringList({"Closes Shorts, Reels & TikTok", "Focus sessions",
                                  "Stays on your computer"}));
}

TEST_F(WelcomeWindowTest, TheWordsAreBriskosAndTrueOnLinux) {
    WelcomeWindow* w = openAt(0);
    EXPECT_EQ(w->windowTitle(), "Welcome to Brisko");
    for (int step = 0; step <= TourFlow::kLast; ++step) {
        SCOPED_TRACE(step);
        w = openAt(step);
        QStringList texts = shownTexts(w);
        // The browser list is the settings window's, with words of its own.
        for (QWidget* list : w->page()->findChildren<BrowserListView*>()) {
            // Removal goes by wording, so a text equal to one in the browser list is dropped
            // wherever else it stands on the page.
            for (QLabel* l : list->findChildren<QLabel*>())
                texts.removeAll(l->text());
            for (QAbstractButton* b : list->findChildren<QAbstractButton*>())
                texts.removeAll(b->text());
        }
        for (const QString& t : texts) {
            for (const char* mac : {"Mac", "menu bar", "System Settings", "9:41", "Safari"})
                EXPECT_FALSE(t.contains(QLatin1String(mac))) << t.toStdString();
        }
    }
    // The last step points at the cat in the panel's tray.
    w = openAt(5);
    EXPECT_TRUE(
        shownTexts(w).contains("Click the cat in your panel's tray to start a focus session."));
}

TEST_F(WelcomeWindowTest, TheLastStepShowsThePhoneAppWhenTheBuildNamesIt) {
    WelcomeWindow* w = openAt(5);
    auto* row = w->page()->findChild<QWidget*>("phoneRow");
    // The id is fixed when the program is built, so a given build runs just one of the two halves:
    // without an id the row must be absent, with one its link must work.
    const QString id = QStringLiteral(BRISKO_PHONE_APP_ID);
    if (id.isEmpty()) {
        EXPECT_FALSE(row);
        return;
    }
    ASSERT_TRUE(row);
    auto* link = row->findChild<QPushButton*>("phoneLink");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "Open in the App Store");
    EXPECT_EQ(link->property("link").toUrl(), PhoneRow::storeUrl(id));
    EXPECT_TRUE(row->findChild<QLabel*>("phoneCode"));
    link->click();
    // One click must open exactly one address. The fake workspace records it, and the check keeps
    // the index below valid.
    ASSERT_EQ(desk.platform.workspace.opened().size(), 1);
    EXPECT_EQ(desk.platform.workspace.opened()[0].url, PhoneRow::storeUrl(id));
}
