/*
 * Checks the edges of the program's start and end: one running instance per folder, Unix signals
 * passed to the event loop, the wording of the browser alert and the close shortcut. Sockets,
 * signals and windows are real here, so tests that wait for an answer keep the event loop turning
 * up to a time limit.
 */
#include "app/AutomationAlert.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {
// Both ends of a socket live in this one thread, so waiting has to process events or nothing would
// arrive. The condition is asked once more at the end, so success in the last pass still counts.
bool waitFor(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits and drops the file type, so a private folder compares equal to
    // 0700.
    return st.st_mode & 0777;
}
} // namespace

TEST(SingleInstance, SecondStartReachesTheRunningOneAndLeaves) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/run";
    // The folder does not exist yet: the claim has to create it, open to its owner alone.
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    EXPECT_EQ(modeOf(folder), 0700u);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

    SingleInstance second(folder);
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
    EXPECT_TRUE(waitFor([&] { return reopen.count() == 1; }));
}

TEST(SingleInstance, AnyOtherMessageIsIgnored) {
    QTemporaryDir tmp;
    SingleInstance first(tmp.path() + "/run");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    // One short line and one long run of bytes without a line end.
    for (const QByteArray& junk : {QByteArray("open /etc/passwd\n"), QByteArray(4096, 'x')}) {
        QLocalSocket s;
        s.connectToServer(tmp.path() + "/run/instance");
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(junk);
        s.waitForBytesWritten(1000);
        // Gives the running instance time to read and hang up. The result is not checked, since
        // the test is about the missing reopen signal.
        waitFor([&] { return s.state() == QLocalSocket::UnconnectedState; }, 500);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(reopen.count(), 0);
}

TEST(SingleInstance, WidensNothingAndTightensAnOpenFolder) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/run";
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    // The process's umask may take bits away from mkdir's mode, so the folder is opened wide
    // explicitly.
    chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_TRUE(bridge::ensurePrivateFolder(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(UnixSignals, HangupReachesTheEventLoop) {
    UnixSignals router;
    // Must hold before the signal is raised, because an unhandled SIGHUP ends the process.
    ASSERT_TRUE(router.isValid());
    QSignalSpy spy(&router, &UnixSignals::received);
    raise(SIGHUP);
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGHUP);
}

// There is no Automation page in this system's settings: the alert names the step that lets
// the browser in here, and its button opens the help page that walks through it.
TEST(AutomationAlert, TextsNameTheBrowserAndTheStepThatLetsItIn) {
    const auto t = AutomationAlertText::forBrowserName("Microsoft Edge");
    EXPECT_EQ(t.title, "Brisko");
    EXPECT_EQ(t.message, "Your cat can't see Microsoft Edge");
    EXPECT_EQ(t.informative, "Brisko can't read the tabs of Microsoft Edge. Add Brisko's "
                             "extension to Microsoft Edge and leave it switched on.");
    EXPECT_EQ(t.openButton, "How to Add the Extension");
    EXPECT_EQ(t.laterButton, "Later");
    for (const QString& text : {t.title, t.message, t.informative, t.openButton})
        EXPECT_FALSE(text.contains("System Settings") || text.contains("Automation") ||
                     text.contains("Mac") || text.contains("Privacy"))
            << text.toStdString();
}

#include "app/MainMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

TEST(MainMenu, CtrlWClosesTheActiveTitledWindowOnly) {
    buildMainMenu();
    QWidget window;
    window.setWindowTitle("Settings");
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // Either sign of activation will do, as the shortcut needs an active window to act on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 1000) ||
                QApplication::activeWindow() == &window);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());

    // Without a frame or title this panel is no window to close, so the same keys must leave it
    // open.
    QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    panel.show();
    QApplication::setActiveWindow(&panel);
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(panel.isVisible());
}
