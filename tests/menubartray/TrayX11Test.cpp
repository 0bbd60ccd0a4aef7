// Run by test_menubar inside an Xvfb with openbox and trayer; see tests/menubar.
#include "BundleIDs.h"
#include "TrayDesk.h"
#include "Waiting.h"
#include "XServerSession.h"
#include "guard/BrowserScript.h"
#include "guard/FocusSession.h"
#include "menubar/FocusLength.h"
#include "menubar/MenuBarController.h"
#include "menubar/view/MenuPanel.h"
#include "menubar/view/Toast.h"
#include "menubar/view/TrayStatusItem.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/linux/x11/X11PanelHints.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

void xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

// Saves a picture of the whole screen for a look by eye, when asked for.
void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("BRISKO_MENUBAR_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + ".png");
}

class TrayX11 : public ::testing::Test, public TrayDesk {
protected:
    void SetUp() override {
        if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            GTEST_SKIP() << "no tray on the display";
        connectMenuBar();
    }

    // A click on the icon until the popover shows: under load trayer may still move the
    // icon when the first click comes, and that click is lost. Each try waits long enough
    // for a slow popover, so a late one is not closed again by the next click.
    bool clickOpensThePopover() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!waitFor([&] { return iconMapped(); }, 10000))
                return false;
            const QRect icon = iconGeometry();
            xdotool({"mousemove", QString::number(icon.center().x()),
                     QString::number(icon.center().y()), "click", "1"});
            if (waitFor([&] { return popover().isVisible(); }, 4000))
                return true;
        }
        return false;
    }

    // Until trayer has embedded it, the icon's window sits at the origin.
    QRect iconGeometry() const { return tray().trayIcon()->geometry(); }
    // Embedded, and left where the tray put it for a moment (the tray settles under load).
    bool iconMapped() const {
        const QRect first = iconGeometry();
        if (!first.isValid() || first.x() <= 0)
            return false;
        QTest::qWait(300);
        return iconGeometry() == first;
    }

    X11WindowManagerHints hints;
};

TEST_F(TrayX11, TheIconIsMappedAClickOpensThePopoverAndStartFocusShowsTheClock) {
    ASSERT_TRUE(clickOpensThePopover());
    const QRect icon = iconGeometry();
    const QRect at = popover().geometry();
    EXPECT_GE(at.top(), icon.bottom()) << "below an icon in the upper half";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(at));
    EXPECT_LE(at.left(), icon.center().x());
    EXPECT_GE(at.right(), icon.center().x());
    shot("popover");

    ASSERT_TRUE(popover().panel() && popover().panel()->startButton());
    const QImage plainIcon = tray().trayIcon()->icon().pixmap(22).toImage();
    QTest::mouseClick(popover().panel()->startButton(), Qt::LeftButton);
    EXPECT_TRUE(focus.isActive());
    EXPECT_TRUE(tray().trayIcon()->toolTip().endsWith("25:00 left"));
    EXPECT_NE(tray().trayIcon()->icon().pixmap(22).toImage(), plainIcon)
        << "the minutes are drawn on the head";
    shot("popover-running");

    // A second click on the icon closes the popover and does not open it again.
    xdotool({"click", "1"});
    ASSERT_TRUE(waitFor([&] { return !popover().isVisible(); }, 5000));
    QTest::qWait(500);
    EXPECT_FALSE(popover().isVisible());
    shot("icon-with-clock");
}

TEST_F(TrayX11, ARightClickShowsTheMenuAndHoldsTheGuardsPollBack) {
    ASSERT_TRUE(waitFor([&] { return iconMapped(); }, 10000));
    const QRect icon = iconGeometry();
    xdotool({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()),
             "click", "3"});
    ASSERT_TRUE(waitFor([&] { return tray().menu()->isVisible(); }, 5000));
    EXPECT_TRUE(scheduler.inModal());
    QStringList titles;
    for (QAction* a : tray().menu()->actions())
        titles << a->text();
    EXPECT_EQ(titles.first(), "Nori is guarding");
    EXPECT_TRUE(titles.contains("Quit Brisko"));
    shot("menu");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !tray().menu()->isVisible(); }, 5000));
    EXPECT_FALSE(scheduler.inModal());
}

TEST_F(TrayX11, ARightClickWhileThePopoverIsOpenClosesItAndShowsTheMenu) {
    ASSERT_TRUE(clickOpensThePopover());
    xdotool({"click", "3"});
    ASSERT_TRUE(waitFor([&] { return tray().menu()->isVisible(); }, 5000));
    EXPECT_FALSE(popover().isVisible());
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !tray().menu()->isVisible(); }, 5000));
    // The next left click, a moment later, opens the popover again.
    scheduler.advance(1.0);
    xdotool({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return popover().isVisible(); }, 10000));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !popover().isVisible(); }, 5000));
}

TEST_F(TrayX11, TheToastTakesNoFocusFromTheWindowThatHasIt) {
    QWidget browser;
    browser.setWindowTitle("a browser");
    browser.resize(800, 500);
    browser.show();
    browser.activateWindow();
    ASSERT_TRUE(
        waitFor([&] { return QGuiApplication::focusWindow() == browser.windowHandle(); }, 5000));
    ToastController toasts(
        scheduler,
        [this](const ToastContent& c) { return std::make_unique<ToastWindowSurface>(c, &hints); },
        [](Point) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            return Rect{0, 0, double(screen.width()), double(screen.height())};
        });
    bool undone = false;
    toasts.show("Nori closed YouTube home & <i>Trending</i>. Back to focus!", "Oops, I need it",
                [&] { undone = true; }, {640, 600});
    QTest::qWait(600);
    EXPECT_EQ(QGuiApplication::focusWindow(), browser.windowHandle());
    shot("toast");
    ToastWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<ToastWindow*>(w); t && t->isVisible())
            window = t;
    ASSERT_TRUE(window);
    // Its top edge is centred on the point, y-up 600 counted from the screen's bottom.
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_NEAR(window->geometry().top(), height - 600, 2)
        << "screen " << height << " toast " << window->geometry().y() << "+"
        << window->geometry().height();
    EXPECT_NEAR(window->geometry().center().x(), 640, 2);
    QTest::mouseClick(window->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(undone);
    EXPECT_FALSE(toasts.isShown());
    EXPECT_EQ(QGuiApplication::focusWindow(), browser.windowHandle());
}

// "Allow…" for a browser we cannot see does what the settings window's "Allow…" does: it asks,
// and when the browser runs without our extension, opens our page on adding it.
TEST_F(TrayX11, AllowInThePopoverOpensTheHelpPageOnAddingTheExtension) {
    const QString help = QStringLiteral("file:///usr/share/brisko/add-extension.html");
    core.script().setAutomationSettingsAddress(help);
    platform.workspace.install(kChromium);
    platform.automation.setCode(kChromium, AutomationError::wouldAsk);
    ASSERT_TRUE(clickOpensThePopover());
    scheduler.runAllBackground();
    scheduler.runPending();
    QPushButton* allow = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if (popover().panel())
            for (QPushButton* b : popover().panel()->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Allow…") && b->isVisible())
                    allow = b;
        return allow != nullptr;
    }));
    QTest::qWait(300);
    const QPoint at = allow->mapToGlobal(allow->rect().center());
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] {
        scheduler.runAllBackground();
        scheduler.runPending();
        for (const auto& opened : platform.workspace.opened())
            if (opened.url == QUrl(help))
                return true;
        return false;
    })) << "nothing was opened";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return !popover().isVisible(); }, 5000));
    platform.automation.setCode(kChromium, AutomationError::notRunning);
}

// Before the edges: it replaces the tray the others ran under.
TEST_F(TrayX11, TheIconComesBackWhenTheTrayHostRestarts) {
    ASSERT_TRUE(waitFor([&] { return iconMapped(); }, 10000));
    const qint64 pid = qEnvironmentVariableIntValue("BRISKO_TRAYER_PID");
    if (pid <= 0)
        GTEST_SKIP() << "not run under a tray of the test's own";
    ::kill(pid_t(pid), SIGTERM);
    // Gone with its host: the icon's window is no longer embedded anywhere.
    ASSERT_TRUE(waitFor([&] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    QProcess again;
    endWithTest(again);
    again.setStandardOutputFile(QProcess::nullDevice());
    again.setStandardErrorFile(QProcess::nullDevice());
    again.start(QStringLiteral("trayer"),
                {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120",
                 "--heighttype", "pixel", "--height", "26", "--SetDockType", "true"});
    ASSERT_TRUE(again.waitForStarted(5000));
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    // The new tray sits on the left: the icon is embedded there.
    EXPECT_TRUE(waitFor(
        [&] {
            const QRect at = iconGeometry();
            return at.isValid() && at.x() > 0 && at.x() < 200;
        },
        10000))
        << "icon at " << iconGeometry().x() << "," << iconGeometry().y();
    const QRect icon = iconGeometry();
    xdotool({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()),
             "click", "1"});
    EXPECT_TRUE(waitFor([&] { return popover().isVisible(); }, 10000)) << "and it still opens";
    shot("tray-restarted");
    stopProcess(again);
}

// A tray of the test's own at one edge of the screen, reserving its strip as a panel does.
class EdgeTray {
public:
    EdgeTray(const QString& edge, const QStringList& more = {}) {
        endWithTest(m_process);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("trayer"),
                        QStringList{"--edge", edge, "--align", "right", "--widthtype", "pixel",
                                    "--width", "120", "--heighttype", "pixel", "--height", "26",
                                    "--SetDockType", "true", "--SetPartialStrut", "true"} +
                            more);
    }
    ~EdgeTray() { stopProcess(m_process); }
    bool started() { return m_process.waitForStarted(5000); }

private:
    QProcess m_process;
};

bool intersects(const QRect& a, const QRect& b) {
    return a.intersects(b);
}

// Last but one: it replaces the trays the others ran under with its own.
TEST_F(TrayX11, ThePopoverStaysBesideTheIconOnTheScreenAtEveryEdgeAndMovesAsItGrows) {
    // Run alone, the first tray still runs; after the restart it is gone.
    if (const qint64 pid = qEnvironmentVariableIntValue("BRISKO_TRAYER_PID");
        pid > 0 && QSystemTrayIcon::isSystemTrayAvailable())
        ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    // A running browser we cannot see: its warning row comes after the opening.
    platform.workspace.install(kChromium);
    platform.automation.setCode(kChromium, AutomationError::wouldAsk);
    struct Case {
        QString edge;
        std::function<bool(const QRect& popover, const QRect& icon)> beside;
        const char* key;
    };
    const QList<Case> cases = {
        {"bottom", [](const QRect& p, const QRect& i) { return p.bottom() < i.top(); }, "Return"},
        {"left", [](const QRect& p, const QRect& i) { return p.left() > i.right(); }, "KP_Enter"},
        {"right", [](const QRect& p, const QRect& i) { return p.right() < i.left(); }, nullptr},
        {"top", [](const QRect& p, const QRect& i) { return p.top() > i.bottom(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge.toStdString());
        EdgeTray edgeTray(c.edge);
        ASSERT_TRUE(edgeTray.started());
        ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
        // The work area follows the tray's strut.
        ASSERT_TRUE(waitFor(
            [] {
                const QScreen* s = QGuiApplication::primaryScreen();
                return s->availableGeometry() != s->geometry();
            },
            10000));
        ASSERT_TRUE(clickOpensThePopover());
        const QRect icon = iconGeometry();
        const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect first = popover().geometry();
        EXPECT_TRUE(usable.contains(first)) << "off the screen or over the panel";
        EXPECT_FALSE(intersects(first, icon));
        EXPECT_TRUE(c.beside(first, icon));
        // The warning row arrives: the popover grows, and moves where it must.
        scheduler.runAllBackground();
        scheduler.runPending();
        ASSERT_TRUE(waitFor([&] { return popover().height() > first.height(); }, 5000))
            << "no warning row";
        QTest::qWait(200);
        const QRect grown = popover().geometry();
        EXPECT_TRUE(usable.contains(grown)) << "grown off the screen";
        EXPECT_FALSE(intersects(grown, icon));
        EXPECT_TRUE(c.beside(grown, icon));
        shot(QStringLiteral("popover-") + c.edge);
        if (c.key) {
            // The default action: Return and keypad Enter start the session.
            xdotool({"key", c.key});
            EXPECT_TRUE(waitFor([&] { return focus.isActive(); }, 5000)) << c.key;
            focus.stop(false);
        }
        xdotool({"key", "Escape"});
        EXPECT_TRUE(waitFor([&] { return !popover().isVisible(); }, 5000));
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
