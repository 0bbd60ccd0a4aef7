// The workspace's parts that need no X server: naming a process, finding and starting
// browsers, opening addresses, and the wake and screen-sleep notices from the buses.

#include "platform/linux/x11/X11Workspace.h"

#include "PrivateBus.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks a workspace cut off from the real machine: the process table, program folders, file
// system root and help folder are temporary folders, and two callbacks record what would have been
// started or opened. The tests about files and programs lay those out first, build the workspace
// from options(), then compare its answers with the recordings. The bus tests switch useBuses on
// and put their own connections into the options; those with a private daemon send signals through
// emitSignal while spies count the workspace's notices. The display name leads nowhere in every
// test, so none needs an X server.
struct Started {
    QString program;
    QStringList arguments;
};

// A workspace on no display, with its own folders and recorders.
class WorkspaceFixture : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
    // folder that could not be made.
    void SetUp() override {
        ASSERT_TRUE(m_proc.isValid() && m_bin.isValid() && m_root.isValid() && m_help.isValid());
    }

    // The two callbacks capture `this` and write into the fixture's vectors, so the fixture must
    // outlive the workspace. It does, because the tests keep the workspace as a local of the test
    // body. Tests change the returned copy before building from it, as the bus tests do with
    // useBuses.
    X11WorkspaceOptions options() {
        X11WorkspaceOptions o;
        o.displayName = ":4242424"; // no such display
        o.procRoot = m_proc.path();
        o.searchPath = {m_bin.path()};
        o.rootDir = m_root.path();
        o.helpFolders = {m_help.path()};
        o.useBuses = false;
        // Returning true reports a successful start although nothing runs, so the tests can check
        // the exact program and arguments without a real browser.
        o.startProgram = [this](const QString& program, const QStringList& arguments) {
            started.push_back({program, arguments});
            return true;
        };
        o.openWithDesktop = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        return o;
    }

    // Builds <proc>/<pid>/exe as a symbolic link, the shape Linux gives it. The target need not
    // exist, so paths of programs that are not on this machine will do. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void linkExecutable(qint64 pid, const QString& target) {
        const QString dir = m_proc.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/exe")));
    }

    // Makes the parent folders too, so a nested path such as opt/vivaldi/vivaldi works in an empty
    // root. The permissions are set explicitly after writing, so the umask has no say in whether
    // the file counts as executable.
    static void makeFile(const QString& path, bool executable) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    }

    // Each QTemporaryDir deletes its folder when the fixture is destroyed, and GoogleTest makes a
    // new fixture for every test, so files and recordings do not carry over.
    QTemporaryDir m_proc, m_bin, m_root, m_help;
    std::vector<Started> started;
    std::vector<QUrl> opened;
};

// One process as the workspace could see it. An empty windowClass means the window gives no class,
// and an expected std::nullopt means the workspace must give no name at all.
struct NamingCase {
    const char* scenario;
    const char* executable; // nullptr: /proc tells nothing
    const char* windowClass;
    std::optional<QString> expected;
};

TEST_F(WorkspaceFixture, NamesProcessesByProgramFileThenWindowClass) {
    // The cases fix an order of trust. A known program file decides, and the class only refines
    // it, as with the relocated beta. A program file outside the table keeps its own file name
    // even when the class claims a browser: python3 with class "Chromium" stays "python3". Only
    // when the link is missing does the class stand alone, and a fallback name that equals a
    // browser's identifier is dropped.
    const NamingCase cases[] = {
        {.scenario = "Debian's Chromium",
         .executable = "/usr/lib/chromium/chromium",
         .windowClass = "Chromium",
         .expected = QStringLiteral("org.chromium.Chromium")},
        {.scenario = "Chrome after a package update replaced its file",
         .executable = "/opt/google/chrome/chrome (deleted)",
         .windowClass = "",
         .expected = QStringLiteral("com.google.Chrome")},
        {.scenario = "Chrome's unstable channel stands for Canary",
         .executable = "/opt/google/chrome-unstable/chrome",
         .windowClass = "",
         .expected = QStringLiteral("com.google.Chrome.canary")},
        {.scenario = "a relocated Chrome Beta is told by its class",
         .executable = "/home/u/apps/chrome/chrome",
         .windowClass = "Google-chrome-beta",
         .expected = QStringLiteral("com.google.Chrome.beta")},
        {.scenario = "an unreadable process is told by its class",
         .executable = nullptr,
         .windowClass = "Brave-browser",
         .expected = QStringLiteral("com.brave.Browser")},
        {.scenario = "a class is matched without regard to case",
         .executable = nullptr,
         .windowClass = "microsoft-EDGE",
         .expected = QStringLiteral("com.microsoft.edgemac")},
        {.scenario = "another program's window cannot pass for a browser",
         .executable = "/usr/bin/python3",
         .windowClass = "Chromium",
         .expected = QStringLiteral("python3")},
        {.scenario = "Debian's Firefox ESR is Firefox",
         .executable = "/usr/lib/firefox-esr/firefox-esr",
         .windowClass = "firefox-esr",
         .expected = QStringLiteral("org.mozilla.firefox")},
        {.scenario = "a program outside the table keeps its own name",
         .executable = "/usr/bin/epiphany-browser",
         .windowClass = "Epiphany-browser",
         .expected = QStringLiteral("epiphany-browser")},
        {.scenario = "an unreadable program outside the table keeps its class",
         .executable = nullptr,
         .windowClass = "Gedit",
         .expected = QStringLiteral("Gedit")},
        {.scenario = "nothing to go by",
         .executable = nullptr,
         .windowClass = "",
         .expected = std::nullopt},
        {.scenario = "a stand-in never takes a browser's identifier",
         .executable = "/usr/local/bin/com.google.Chrome",
         .windowClass = "",
         .expected = std::nullopt},
        {.scenario = "Safari has no Linux build to be found",
         .executable = nullptr,
         .windowClass = "com.apple.Safari",
         .expected = std::nullopt},
    };
    // Every case uses up a number, even one without an executable. The first gets 1001, and the
    // fifth, with nullptr, gets 1005 but no folder, which is how an unreadable process is played.
    qint64 pid = 1000;
    for (const NamingCase& c : cases) {
        ++pid;
        if (c.executable)
            linkExecutable(pid, QString::fromUtf8(c.executable));
    }
    X11Workspace workspace(options());
    // Restarts the count so that this loop gives each case the pid its link was made under. Both
    // loops must step in the same way, or cases would read each other's links.
    pid = 1000;
    for (const NamingCase& c : cases) {
        ++pid;
        EXPECT_EQ(workspace.bundleIDFor(pid, c.windowClass), c.expected) << c.scenario;
    }
}

TEST_F(WorkspaceFixture, InstalledMeansTheBrowsersProgramIsFound) {
    // Three situations: an executable in the search path, a file of a known name without the
    // execute bit, and a program reachable only by its place under rootDir, since the search path
    // holds just m_bin.
    makeFile(m_bin.filePath(QStringLiteral("chromium")), true);
    makeFile(m_bin.filePath(QStringLiteral("google-chrome-stable")), false);
    makeFile(m_root.filePath(QStringLiteral("opt/vivaldi/vivaldi")), true);
    X11Workspace workspace(options());

    EXPECT_TRUE(workspace.isInstalled(QStringLiteral("org.chromium.Chromium")));
    EXPECT_TRUE(workspace.isInstalled(QStringLiteral("com.vivaldi.Vivaldi")));
    EXPECT_FALSE(workspace.isInstalled(QStringLiteral("com.google.Chrome"))) << "not executable";
    EXPECT_FALSE(workspace.isInstalled(QStringLiteral("com.brave.Browser")));
    EXPECT_FALSE(workspace.isInstalled(QStringLiteral("com.apple.Safari")));
    EXPECT_FALSE(workspace.isInstalled(QStringLiteral("company.thebrowser.Browser")));
    // Identifiers are compared with regard to case, unlike window classes, where "microsoft-EDGE"
    // is still matched.
    EXPECT_FALSE(workspace.isInstalled(QStringLiteral("ORG.CHROMIUM.CHROMIUM")));
}

TEST_F(WorkspaceFixture, OpensAnAddressInABrowserAsItsOnlyArgument) {
    makeFile(m_bin.filePath(QStringLiteral("chromium")), true);
    X11Workspace workspace(options());
    const QString chromium = QStringLiteral("org.chromium.Chromium");

    // The space must reach the program encoded as %20. In the next address "--kiosk" is part of
    // the query, so it stays inside the one argument and cannot be read as a switch of its own.
    EXPECT_TRUE(
        workspace.openUrl(QUrl(QStringLiteral("https://www.youtube.com/shorts/a b")), chromium));
    EXPECT_TRUE(workspace.openUrl(QUrl(QStringLiteral("http://example.com/?q=--kiosk")), chromium));
    // Fatal on purpose: the lines below index into the vector, which would be undefined behaviour
    // if a start were missing.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].program, m_bin.filePath(QStringLiteral("chromium")));
    EXPECT_EQ(started[0].arguments,
              QStringList{QStringLiteral("https://www.youtube.com/shorts/a%20b")});
    EXPECT_EQ(started[1].arguments, QStringList{QStringLiteral("http://example.com/?q=--kiosk")});
    // With a browser named, the address goes to that program and not also to the desktop's opener.
    EXPECT_TRUE(opened.empty());
}

TEST_F(WorkspaceFixture, LaunchesAnInstalledBrowserByItsProgramWithNoArguments) {
    makeFile(m_bin.filePath(QStringLiteral("chromium")), true);
    X11Workspace workspace(options());

    EXPECT_TRUE(workspace.launch(QStringLiteral("org.chromium.Chromium")));
    EXPECT_FALSE(workspace.launch(QStringLiteral("com.google.Chrome"))) << "not installed";
    EXPECT_FALSE(workspace.launch(QStringLiteral("com.apple.Safari")));
    // A path to a program that may well exist is still refused, because launch() takes a browser's
    // identifier and not a command.
    EXPECT_FALSE(workspace.launch(QStringLiteral("/bin/sh")));
    // Four calls but one recorded start: the three refusals return false without reaching
    // startProgram.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, m_bin.filePath(QStringLiteral("chromium")));
    EXPECT_TRUE(started[0].arguments.isEmpty());
}

TEST_F(WorkspaceFixture, RefusesToHandABrowserAnythingButAWebAddress) {
    makeFile(m_bin.filePath(QStringLiteral("chromium")), true);
    X11Workspace workspace(options());
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    const char* refused[] = {"--user-data-dir=/tmp/x",
                             "-incognito",
                             "file:///etc/passwd",
                             "javascript:alert(1)",
                             "chrome://settings",
                             "https://",
                             ""};
    for (const char* text : refused)
        EXPECT_FALSE(workspace.openUrl(QUrl(QString::fromUtf8(text)), chromium)) << text;
    EXPECT_FALSE(workspace.openUrl(QUrl(QStringLiteral("https://example.com")),
                                   QStringLiteral("com.brave.Browser")))
        << "not installed";
    EXPECT_FALSE(workspace.openUrl(QUrl(QStringLiteral("https://example.com")),
                                   QStringLiteral("com.apple.Safari")));
    EXPECT_TRUE(started.empty());
    // A refusal is final: an address turned down for the named browser must not be handed to the
    // desktop's opener instead.
    EXPECT_TRUE(opened.empty());
}

TEST_F(WorkspaceFixture, WithoutABrowserOpensWebAddressesAndOnlyOurHelpPages) {
    makeFile(m_help.filePath(QStringLiteral("extension.html")), false);
    makeFile(m_root.filePath(QStringLiteral("outside.html")), false);
    // The link lies in the help folder but leads out of it, so a check of the path as written
    // would let it through. Its refusal below requires the path to be judged by where it really
    // leads.
    ASSERT_TRUE(QFile::link(m_root.filePath(QStringLiteral("outside.html")),
                            m_help.filePath(QStringLiteral("sneaky.html"))));
    X11Workspace workspace(options());

    const QUrl help = QUrl::fromLocalFile(m_help.filePath(QStringLiteral("extension.html")));
    EXPECT_TRUE(workspace.openUrl(QUrl(QStringLiteral("https://example.com/board"))));
    EXPECT_TRUE(workspace.openUrl(help));
    EXPECT_FALSE(
        workspace.openUrl(QUrl::fromLocalFile(m_root.filePath(QStringLiteral("outside.html")))));
    EXPECT_FALSE(
        workspace.openUrl(QUrl::fromLocalFile(m_help.filePath(QStringLiteral("sneaky.html")))))
        << "a link out of the help folder";
    EXPECT_FALSE(
        workspace.openUrl(QUrl::fromLocalFile(m_help.filePath(QStringLiteral("../outside.html")))));
    EXPECT_FALSE(
        workspace.openUrl(QUrl::fromLocalFile(m_help.filePath(QStringLiteral("missing.html")))));
    // Neither a web address nor a local file, so it is refused rather than left for the desktop to
    // make sense of.
    EXPECT_FALSE(workspace.openUrl(QUrl(QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"))));
    ASSERT_EQ(opened.size(), 2u);
    // Two of the seven calls got through, in call order, and the help page reached the opener as
    // the same URL that was asked for.
    EXPECT_EQ(opened[1], help);
    EXPECT_TRUE(started.empty());
}

TEST_F(WorkspaceFixture, WithoutADisplayNothingIsInFront) {
    X11Workspace workspace(options());
    EXPECT_EQ(workspace.frontmost(), std::nullopt);
    EXPECT_EQ(workspace.ownPid(), QCoreApplication::applicationPid());
}

// Sends one signal with a single boolean argument. send() only queues the message and does not
// tell whether anyone received it, so callers must wait on a spy for the effect. The connection
// passed in matters, because the bus marks each message with its sender.
void emitSignal(QDBusConnection& bus, const QString& path, const QString& interface,
                const QString& name, bool value) {
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message << value;
    ASSERT_TRUE(bus.send(message));
}

TEST_F(WorkspaceFixture, WakeAndScreenSleepComeFromTheBuses) {
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection ours = bus.connect(QStringLiteral("workspace"));
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    QDBusConnection saver = bus.connect(QStringLiteral("saver"));
    // Owning this name is what makes the `logind` connection count as the real service; the next
    // test sends the same kind of signal without it and expects no notice.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    X11WorkspaceOptions o = options();
    o.useBuses = true;
    // One private daemon plays both the system and the session bus, so the same connection serves
    // for both.
    o.systemBus = ours;
    o.sessionBus = ours;
    X11Workspace workspace(o);
    // The spies must exist before the first signal is sent, since a QSignalSpy records only what
    // is emitted after its creation.
    QSignalSpy woke(&workspace, &Workspace::didWake);
    QSignalSpy slept(&workspace, &Workspace::screensDidSleep);
    QSignalSpy awake(&workspace, &Workspace::screensDidWake);
    const QString login1Path = QStringLiteral("/org/freedesktop/login1");
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

    // Going to sleep is no wake; coming back is.
    emitSignal(logind, login1Path, manager, QStringLiteral("PrepareForSleep"), true);
    emitSignal(logind, login1Path, manager, QStringLiteral("PrepareForSleep"), false);
    // wait() runs the event loop, for at most 3000 ms here, and returns as soon as the spy records
    // a new emission.
    ASSERT_TRUE(woke.wait(3000));
    EXPECT_EQ(woke.count(), 1);

    // Some screen savers announce on two paths at once: one notice each way.
    emitSignal(saver, QStringLiteral("/ScreenSaver"), screenSaver, QStringLiteral("ActiveChanged"),
               true);
    emitSignal(saver, QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
               QStringLiteral("ActiveChanged"), true);
    ASSERT_TRUE(slept.wait(3000));
    emitSignal(saver, QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
               QStringLiteral("ActiveChanged"), false);
    ASSERT_TRUE(awake.wait(3000));
    // Checked only after the wake: all three messages came from one connection and arrive in
    // order, so both `true` announcements have been handled by now. The sequence true, true, false
    // must give one sleep and one wake, although only one of the two paths announced the end.
    EXPECT_EQ(slept.count(), 1);
    EXPECT_EQ(awake.count(), 1);
    EXPECT_EQ(woke.count(), 1);

    // GNOME's shell tells of its lock screen under its own name.
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
    emitSignal(saver, QStringLiteral("/org/gnome/ScreenSaver"), gnome,
               QStringLiteral("ActiveChanged"), true);
    ASSERT_TRUE(slept.wait(3000));
    emitSignal(saver, QStringLiteral("/org/gnome/ScreenSaver"), gnome,
               QStringLiteral("ActiveChanged"), false);
    ASSERT_TRUE(awake.wait(3000));
    // The spies keep their counts, so this is the earlier pair plus one more sleep and wake.
    EXPECT_EQ(slept.count(), 2);
    EXPECT_EQ(awake.count(), 2);
}

// Path, interface and member match the real signal, and `false` is the value that would mean a
// wake. Only the sender differs, as this connection does not own the login1 name.
TEST_F(WorkspaceFixture, PrepareForSleepFromAnyoneButLogindIsIgnored) {
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection ours = bus.connect(QStringLiteral("workspace"));
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    // This connection registers no service name either, yet its screen saver signal is expected to
    // arrive: the demand on the sender applies to PrepareForSleep.
    QDBusConnection saver = bus.connect(QStringLiteral("saver"));
    X11WorkspaceOptions o = options();
    o.useBuses = true;
    o.systemBus = ours;
    o.sessionBus = ours;
    X11Workspace workspace(o);
    QSignalSpy woke(&workspace, &Workspace::didWake);
    QSignalSpy slept(&workspace, &Workspace::screensDidSleep);

    emitSignal(impostor, QStringLiteral("/org/freedesktop/login1"),
               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
               false);
    // A later signal that does arrive shows the first one had its chance.
    emitSignal(saver, QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
               QStringLiteral("ActiveChanged"), true);
    ASSERT_TRUE(slept.wait(3000));
    EXPECT_EQ(woke.count(), 0);
}

TEST_F(WorkspaceFixture, NoBusMeansNoNoticesAndNoError) {
    X11WorkspaceOptions o = options();
    o.useBuses = true;
    // connectToBus() still returns an object when the address leads nowhere, just one that is not
    // connected. The workspace must cope with being built on such connections.
    o.systemBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                QStringLiteral("nowhere-system"));
    o.sessionBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                 QStringLiteral("nowhere-session"));
    ASSERT_FALSE(o.systemBus->isConnected());
    X11Workspace workspace(o);
    EXPECT_EQ(workspace.frontmost(), std::nullopt);
    // Qt keeps named connections for the whole process, so they are dropped by name to keep them
    // out of later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere-system"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere-session"));
}

} // namespace
