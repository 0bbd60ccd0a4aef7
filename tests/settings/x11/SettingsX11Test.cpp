// The settings window as a real X11 window under openbox: a program of its own, with Qt on
// xcb, run by test_settings_view against an Xvfb with openbox. The browser that "Open" starts
// is a stand-in named "chromium", found and started by the X11 desktop's own launcher.

#include "FakeCatWebPort.h"
#include "FakeDesk.h"
#include "FakeLoginItem.h"
#include "Waiting.h"
#include "XDesk.h"
#include "XServerSession.h"
#include "cat/view/CatWebView.h"
#include "menubar/FocusLength.h"
#include "model/DeskSettings.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XssIdleTime.h"
#include "settings/view/SettingsWindow.h"
#include "settings/view/SiteRowsView.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");

// The test's own eyes on the server.
class Desk : public XDesk {
public:
    QByteArray text(Window w, const char* property) const {
        XSync(display, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, atom(property), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success ||
            !data)
            return {};
        const QByteArray out(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
        return out;
    }
    // A managed window whose class is `name`; 0 when there is none.
    Window windowOfClass(const char* name) const {
        for (const unsigned long w : stacking()) {
            XClassHint hint{};
            if (XGetClassHint(display, w, &hint)) {
                const bool match = hint.res_class && qstrcmp(hint.res_class, name) == 0;
                XFree(hint.res_name);
                XFree(hint.res_class);
                if (match)
                    return w;
            }
        }
        return 0;
    }
};

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A click of the user's, through the server, in the middle of `widget`.
bool clickOn(QWidget* widget) {
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool press(const char* key) {
    return xdotool({QStringLiteral("key"), QLatin1String(key)});
}

class SettingsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_desk = new Desk;
        if (!s_desk->display)
            return;
        s_wmReady = s_desk->waitForWindowManager(10000);
    }
    static void TearDownTestSuite() {
        delete s_desk;
        s_desk = nullptr;
    }

    void SetUp() override {
        if (!s_desk->display)
            GTEST_SKIP() << "no X display";
        if (!s_wmReady)
            GTEST_SKIP() << "no window manager on the display";
        ASSERT_TRUE(root.isValid());
        X11WorkspaceOptions o;
        // BRISKO_TEST_BROWSER_DIR: a folder with a "chromium" of one's own (a real one, run
        // by hand) in place of the stand-in.
        o.searchPath = {qEnvironmentVariable("BRISKO_TEST_BROWSER_DIR",
                                             QStringLiteral(BRISKO_FAKE_BROWSER_DIR))};
        o.rootDir = root.path();
        o.useBuses = false;
        workspace = std::make_unique<X11Workspace>(o);
        services.settings = &desk.core.settings();
        services.minutes = &minutes;
        services.script = &desk.core.script();
        services.workspace = workspace.get();
        services.scheduler = &scheduler;
        services.loginItem = &login;
        services.clock = &clock;
        services.idle = &idle;
        services.images = &desk.core.images();
        services.makeCatPage = [] {
            return std::make_unique<CatWebView>(std::make_unique<FakeCatWebPort>());
        };
        settings = std::make_unique<SettingsWindow>(services);
    }
    void TearDown() override {
        settings.reset();
        for (const qint64 pid : started)
            ::kill(pid_t(pid), SIGTERM);
    }

    Window ours() const { return Window(settings->window()->winId()); }
    // Shown and in front, as after the user opened it.
    void showInFront(const char* pane) {
        settings->show(QLatin1String(pane));
        ASSERT_TRUE(waitFor([&] { return s_desk->activeWindow() == ours(); }, 10000))
            << "openbox did not give the settings window the focus";
        QTest::qWait(200);
    }

    QTemporaryDir root;
    FakeDesk desk;
    PanelMinutes minutes{desk.platform.preferences};
    FakeLoginItem login;
    QtScheduler scheduler;
    LinuxClock clock;
    XssIdleTime idle;
    std::unique_ptr<X11Workspace> workspace;
    SettingsServices services;
    std::unique_ptr<SettingsWindow> settings;
    std::vector<qint64> started;

    static Desk* s_desk;
    static bool s_wmReady;
};

Desk* SettingsX11::s_desk = nullptr;
bool SettingsX11::s_wmReady = false;

// Qt adds the display name to a title that does not end in it: the title still names the
// program once.
TEST_F(SettingsX11, TheTitleNamesTheProgramOnce) {
    showInFront("general");
    EXPECT_EQ(s_desk->text(ours(), "_NET_WM_NAME"), QByteArray("Brisko Settings"));
    EXPECT_EQ(s_desk->text(ours(), "WM_NAME"), QByteArray("Brisko Settings"));
    settings->window()->hide();
    settings->show();
    EXPECT_EQ(s_desk->text(ours(), "_NET_WM_NAME"), QByteArray("Brisko Settings"));
}

// "Open Chromium" starts the browser behind the settings window, which keeps the focus.
TEST_F(SettingsX11, OpenStartsTheBrowserBehindTheWindow) {
    showInFront("browsers");
    QPushButton* open = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QPushButton* b : settings->window()->pane()->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Open Chromium"))
                open = b;
        return open != nullptr;
    })) << "no \"Open Chromium\" row";
    ASSERT_TRUE(clickOn(open));
    Window browser = 0;
    ASSERT_TRUE(waitFor([&] { return (browser = s_desk->windowOfClass("Chromium")) != 0; }, 10000))
        << "the browser's window never came";
    for (const unsigned long pid : s_desk->longs(browser, "_NET_WM_PID", XA_CARDINAL))
        started.push_back(qint64(pid));
    // The window manager puts the new window in front; the settings window takes it back.
    EXPECT_TRUE(waitFor(
        [&] {
            return s_desk->activeWindow() == ours() &&
                   s_desk->stackIndex(browser) < s_desk->stackIndex(ours());
        },
        5000))
        << "active " << s_desk->activeWindow() << ", ours " << ours() << ", browser " << browser;
    // And keeps it.
    QTest::qWait(1500);
    EXPECT_EQ(s_desk->activeWindow(), ours());
}

// Escape closes the add-site sheet, then the window.
TEST_F(SettingsX11, EscapeClosesTheSheetThenTheWindow) {
    showInFront("blocking");
    auto* add = settings->window()->pane()->findChild<QAbstractButton*>(QStringLiteral("addSite"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(clickOn(add));
    QDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            sheet = settings->window()->findChild<AddSiteDialog*>();
            return sheet && sheet->isVisible() && s_desk->activeWindow() == Window(sheet->winId());
        },
        10000));
    QPointer<QDialog> guard(sheet);
    ASSERT_TRUE(press("Escape"));
    EXPECT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return s_desk->activeWindow() == ours(); }));
    QPointer<SettingsView> window = settings->window();
    ASSERT_TRUE(press("Escape"));
    // Closed, and destroyed: it holds no memory until the next open.
    EXPECT_TRUE(waitFor([&] { return !window; }));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("brisko-desk"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brisko"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
