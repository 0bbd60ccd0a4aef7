#include "onboarding/view/WelcomeWindow.h"
#include "../TourFixture.h"
#include "onboarding/view/WelcomeTour.h"
#include "settings/view/BrowserListView.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The real window over the fakes, offscreen, without web views.
struct WelcomeWindowTest : ::testing::Test {
    FakeDesk desk;
    RecordingHooks hooks;
    FakeLoginItem login;
    std::unique_ptr<OnboardingWindow> controller;

    WelcomeWindowTest() {
        WelcomeServices services{desk.core.settings(), desk.core.stats(), desk.platform.scheduler,
                                 desk.platform.workspace, desk.platform.automation};
        services.hooks = &hooks;
        services.stages.wallTime = [this] { return desk.platform.clock.wallTime(); };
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
    WelcomeWindow* window() { return dynamic_cast<WelcomeWindow*>(controller->window()); }
};

TEST_F(WelcomeWindowTest, ClosingNeverQuitsAndFreesTheWindowAfterItsHandler) {
    qApp->setQuitOnLastWindowClosed(false);
    controller->show();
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(quit);
}

TEST_F(WelcomeWindowTest, AQuitWithTheTourOpenBringsItBackNextTime) {
    watchForQuit(*controller);
    controller->show();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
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
    const Row rows[] = {{.step = 0, .back = false, .skip = false, .title = "Get Started"},
                        {.step = 1, .back = true, .skip = false, .title = "Continue"},
                        {.step = 2, .back = true, .skip = false, .title = "Continue"},
                        {.step = 3, .back = true, .skip = true, .title = "Continue"},
                        {.step = 4, .back = true, .skip = true, .title = "Continue"},
                        {.step = 5, .back = true, .skip = false, .title = "Start Using Brisko"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        ASSERT_EQ(w->flow().step(), r.step);
        EXPECT_EQ(w->backButton()->isVisibleTo(w), r.back);
        EXPECT_EQ(w->skipButton()->isVisibleTo(w), r.skip);
        EXPECT_EQ(w->primaryButton()->text(), QString::fromUtf8(r.title));
        if (r.step < 5)
            QTest::keyClick(w, Qt::Key_Return);
    }
    QPointer<WelcomeWindow> last = w;
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_FALSE(controller->isOpen());
    EXPECT_TRUE(desk.core.settings().didOnboard());
    EXPECT_EQ(login.calls, QStringList{"register"});
}

TEST_F(WelcomeWindowTest, TheTryStageTurnsDoneWhenATabIsClosed) {
    controller->show();
    WelcomeWindow* w = window();
    for (int i = 0; i < 4; ++i)
        w->flow().next();
    auto stage = [&] { return w->stage()->findChild<TryStage*>(); };
    ASSERT_TRUE(stage());
    EXPECT_EQ(stage()->phase(), TryPhase::ready);
    EXPECT_FALSE(stage()->showsCapsule());
    w->runner()->openShorts();
    EXPECT_EQ(stage()->phase(), TryPhase::watching);
    EXPECT_TRUE(stage()->showsCapsule());
    desk.core.stats().recordTabClosed();
    EXPECT_EQ(stage()->phase(), TryPhase::done);
    EXPECT_TRUE(stage()->confetti());
}

namespace {
// The height a page's content asks for at its width.
int neededHeight(QWidget* page) {
    QLayout* l = page->layout();
    l->activate();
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
    const Row rows[] = {{.step = 0}, {.step = 1}, {.step = 2},
                        {.step = 3}, {.step = 4}, {.step = 4, .guardOff = true, .tryPending = true},
                        {.step = 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << (r.guardOff ? " guard off" : ""));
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
        const QRect onWindow(page->mapTo(w, QPoint(0, 0)), page->size());
        EXPECT_LE(neededHeight(page), page->height());
        // The page sits between the stage and the footer's buttons, 44 in from the sides.
        EXPECT_EQ(onWindow.top(), 340 + 24);
        EXPECT_EQ(onWindow.left(), 44);
        EXPECT_EQ(onWindow.right() + 1, 760 - 44);
        const QRect back(w->backButton()->mapTo(w, QPoint(0, 0)), w->backButton()->size());
        const QRect primary(w->primaryButton()->mapTo(w, QPoint(0, 0)), w->primaryButton()->size());
        EXPECT_LE(onWindow.bottom(), primary.top());
        // The buttons 24 in from the sides and 18 from the bottom, the dots between them.
        EXPECT_EQ(primary.right() + 1, 760 - 24);
        EXPECT_EQ(primary.bottom() + 1, 640 - 18);
        if (r.step > 0) {
            EXPECT_EQ(back.left(), 24);
        }
        const QRect dots(w->dots()->mapTo(w, QPoint(0, 0)), w->dots()->size());
        EXPECT_EQ(dots.center().y(), primary.center().y());
        EXPECT_NEAR(dots.center().x(), 380, 1);
    }
}

namespace {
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
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    w->page()->grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}
