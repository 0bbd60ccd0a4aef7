// Browsers by program file, and which of them run, from a /proc of the test's own.

#include "platform/linux/bridge/BrowserProcesses.h"
#include "BundleIDs.h"
#include "UnixSockets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads browsers out of a /proc tree: the exe link gives the browser, stat its start time and
// parent, and environ, open sockets and sessionid whether it is on our desktop. The table of
// program files is tested first, since the questions asked of ProcBrowserProcesses depend on
// recognising a program. The fixture then builds a small tree in m_dir, where SetUp() writes the
// uptime and addProcess() one folder per pid. Each test finishes its processes before asking about
// them. Only the last test looks at the machine's real /proc.
TEST(BrowserExecutables, MapsThePackagesProgramFiles) {
    struct Case {
        const char* path;
        // Rows that must not match leave this out and keep the null, which the loop takes as
        // "expect nothing".
        const char* bundleID = nullptr; // none: no browser of ours
    };
    // Linux adds " (deleted)" to the exe link once the file has been replaced, as an upgrade does
    // under a running browser. The rows that give nothing set the limits: one folder may stand for
    // a snap's revision but not two, and a known path counts only from the root, not below /tmp.
    const Case cases[] = {
        {.path = "/usr/lib/chromium/chromium", .bundleID = "org.chromium.Chromium"},
        {.path = "/usr/lib/chromium/chromium (deleted)", .bundleID = "org.chromium.Chromium"},
        {.path = "/snap/chromium/2890/usr/lib/chromium-browser/chrome",
         .bundleID = "org.chromium.Chromium"},
        {.path = "/opt/google/chrome/chrome", .bundleID = "com.google.Chrome"},
        {.path = "/opt/google/chrome-beta/chrome", .bundleID = "com.google.Chrome.beta"},
        {.path = "/opt/google/chrome-unstable/chrome", .bundleID = "com.google.Chrome.canary"},
        {.path = "/opt/brave.com/brave/brave", .bundleID = "com.brave.Browser"},
        {.path = "/opt/microsoft/msedge/msedge", .bundleID = "com.microsoft.edgemac"},
        {.path = "/opt/vivaldi/vivaldi-bin", .bundleID = "com.vivaldi.Vivaldi"},
        {.path = "/usr/lib/x86_64-linux-gnu/opera/opera", .bundleID = "com.operasoftware.Opera"},
        // Firefox: Debian's ESR, a release package, Mozilla's download, Ubuntu's snap, the
        // Flatpak as its sandbox names the file.
        {.path = "/usr/lib/firefox-esr/firefox-esr", .bundleID = "org.mozilla.firefox"},
        {.path = "/usr/lib/firefox/firefox", .bundleID = "org.mozilla.firefox"},
        {.path = "/usr/lib64/firefox/firefox", .bundleID = "org.mozilla.firefox"},
        {.path = "/opt/firefox/firefox", .bundleID = "org.mozilla.firefox"},
        {.path = "/opt/firefox/firefox-bin", .bundleID = "org.mozilla.firefox"},
        {.path = "/snap/firefox/4793/usr/lib/firefox/firefox", .bundleID = "org.mozilla.firefox"},
        {.path = "/app/lib/firefox/firefox", .bundleID = "org.mozilla.firefox"},
        {.path = "/usr/bin/firefox-esr"}, // the launcher
        {.path = "/usr/lib/firefox-esr/plugin-container"},
        {.path = "/usr/bin/chromium"}, // Debian's launcher script, never the browser itself
        {.path = "/snap/chromium/2890/extra/usr/lib/chromium-browser/chrome"},
        {.path = "/opt/google/chrome/chrome_crashpad_handler"},
        {.path = "/tmp/opt/google/chrome/chrome"},
        {.path = "/usr/bin/python3"},
        {.path = ""},
    };
    for (const Case& c : cases) {
        const auto found = bundleIDForExecutable(QString::fromLatin1(c.path));
        // value_or() turns a missing result into an empty string, so that a miss is reported as a
        // mismatch with its path.
        if (c.bundleID)
            EXPECT_EQ(found.value_or(QString()), QLatin1String(c.bundleID)) << c.path;
        else
            EXPECT_FALSE(found) << c.path;
    }
    EXPECT_FALSE(isBridgedBundleID(QStringLiteral("com.apple.Safari")));
    EXPECT_FALSE(isBridgedBundleID(QStringLiteral("company.thebrowser.Browser")));
    // The table above names nine different ids, so every bridged browser has at least one program
    // file in it.
    EXPECT_EQ(bridgedBundleIDs().size(), 9);
}

class ProcBrowserProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The first number is the seconds since boot, from which ages are worked out: uptime less
        // start time.
        writeFile(QStringLiteral("uptime"), "1000.50 9000.00\n");
    }
    // A failed assertion in here leaves only this helper, and the calling test goes on. The file
    // is flushed and closed when `file` goes out of scope.
    void writeFile(const QString& name, const QByteArray& text) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A process whose program file is `exe`, started `startTicks` clock ticks after boot by
    // `parent`.
    void addProcess(int pid, const QByteArray& exe, qulonglong startTicks, int parent = 1) {
        const QString dir = QString::number(pid);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(dir));
        // The link may point at nothing: what counts is its text, so no browser has to be
        // installed.
        ASSERT_EQ(symlink(exe.constData(),
                          QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/exe")))),
                  0);
        // The command name may hold spaces and parentheses.
        QByteArray stat =
            QByteArray::number(pid) + " (Web (Content)) S " + QByteArray::number(parent);
        // Four fields are written already: pid, name, state and parent. These seventeen zeros fill
        // 5 to 21, which puts the start time in field 22, where the kernel has it. A reader that
        // split at the first closing parenthesis or at the spaces in the name would count wrongly.
        for (int field = 5; field <= 21; ++field)
            stat += " 0";
        stat += ' ' + QByteArray::number(startTicks) + " 0 0\n";
        writeFile(dir + QStringLiteral("/stat"), stat);
    }
    QTemporaryDir m_dir;
};

TEST_F(ProcBrowserProcessesTest, OldestProcessOfTheBrowserGivesItsAge) {
    // Start times are in clock ticks, so the seconds are multiplied by this machine's rate and the
    // ages come out the same at any rate.
    const long hz = sysconf(_SC_CLK_TCK);
    addProcess(300, "/usr/lib/chromium/chromium", qulonglong(990 * hz)); // a late renderer
    addProcess(200, "/usr/lib/chromium/chromium", qulonglong(900 * hz)); // the browser
    addProcess(400, "/opt/google/chrome/chrome (deleted)", qulonglong(995 * hz));
    // The oldest process of all, but no browser, so its age must not be taken for one.
    addProcess(500, "/usr/bin/bash", 0);
    // The real /proc has entries that are no pids, and they have to be passed over.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("self")));
    const ProcBrowserProcesses processes(m_dir.path());
    // 1000.50 - 900 = 100.5 for the older Chromium process; the younger would give 10.5. Chrome
    // gives 1000.50 - 995 = 5.5.
    EXPECT_NEAR(processes.runningFor(kChromium).value_or(-1), 100.5, 0.01);
    EXPECT_NEAR(processes.runningFor(kChrome).value_or(-1), 5.5, 0.01);
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.brave.Browser")));
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.apple.Safari")));
    EXPECT_TRUE(processes.isRunning(kChromium));
}

TEST_F(ProcBrowserProcessesTest, UnreadableStartTimeCountsAsLongRunning) {
    const QString dir = QStringLiteral("77");
    // This process gets an exe link but no stat file, so it is known to be a browser while its age
    // is not.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(dir));
    ASSERT_EQ(symlink("/opt/vivaldi/vivaldi-bin",
                      QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/exe")))),
              0);
    const ProcBrowserProcesses processes(m_dir.path());
    // A million seconds is far more than the uptime of 1000.5, so it cannot come from a
    // calculation. A browser of unknown age counts as old rather than as just started or absent.
    EXPECT_GE(processes.runningFor(QStringLiteral("com.vivaldi.Vivaldi")).value_or(0), 1e6);
}

// A display server of the test's own: a listening socket named as a Wayland display's,
// and the client ends connected to it.
class FakeDisplayServer {
public:
    // The sockets are real because only the kernel knows which server a socket is connected to;
    // the test's own /proc cannot state it.
    explicit FakeDisplayServer(const QString& path) : m_path(path) {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 8), 0);
    }
    ~FakeDisplayServer() {
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_listener);
    }
    // A new client's end, by its socket inode.
    quint64 connectClient() {
        const int client = connectTo(m_path);
        EXPECT_GE(client, 0);
        m_fds.push_back(client);
        // accept() returns at once, as the client is already queued. Both ends are kept until the
        // server goes, so the connection lasts through the checks.
        m_fds.push_back(::accept(m_listener, nullptr, nullptr));
        struct stat st {};
        // For a socket, the inode that fstat() gives is the one in the fd links.
        fstat(client, &st);
        return quint64(st.st_ino);
    }

private:
    QString m_path;
    int m_listener = -1;
    std::vector<int> m_fds;
};

TEST_F(ProcBrowserProcessesTest, OnlyABrowserOnThisDesktopRuns) {
    // Ours: display :7 and a Wayland display, login session 5.
    const QString ourWayland = m_dir.filePath(QStringLiteral("wayland-3"));
    FakeDisplayServer ourServer(ourWayland);
    FakeDisplayServer otherServer(m_dir.filePath(QStringLiteral("wayland-1")));
    // The third field stays empty; the cases below turn on the X display, the Wayland socket and
    // the session.
    const Desktop ours{QStringLiteral(":7"), ourWayland, {}, QStringLiteral("5")};
    enum class Connected { nowhere, ours, other };
    struct Case {
        const char* scenario;
        std::optional<QByteArray> environment; // none: no such file
        std::optional<QByteArray> session;     // none: no such file
        Connected connected = Connected::nowhere;
        bool runs;
    };
    // The rows show what outweighs what: a display connection decides first, then a readable
    // environment, then the session. An environment with entries but no display means another
    // place, while one of zero bytes says nothing. QByteArrayLiteral keeps the zero bytes between
    // entries, where a plain string would end at the first. 4294967295 is -1 as an unsigned
    // number, the kernel's mark for no session.
    const Case cases[] = {
        {"our display", QByteArrayLiteral("HOME=/h\0DISPLAY=:7\0"), "5", Connected::nowhere, true},
        {"our display, a screen of it", QByteArrayLiteral("DISPLAY=:7.0\0"), "5",
         Connected::nowhere, true},
        {"another display", QByteArrayLiteral("DISPLAY=:8\0WAYLAND_DISPLAY=wayland-1\0"), "5",
         Connected::nowhere, false},
        {"no display at all", QByteArrayLiteral("HOME=/h\0"), "5", Connected::nowhere, false},
        // Chromium writes its title over its environment; its connections still tell.
        {"connected to our display server", QByteArray(64, '\0'), "5", Connected::ours, true},
        {"connected to another one", QByteArray(64, '\0'), "5", Connected::other, false},
        {"another one, whatever its environment says", QByteArrayLiteral("DISPLAY=:7\0"), "5",
         Connected::other, false},
        {"nothing to go by, our session", QByteArray(64, '\0'), "5", Connected::nowhere, true},
        {"nothing to go by, another session", std::nullopt, "6", Connected::nowhere, false},
        {"nothing to go by, no session", std::nullopt, "4294967295", Connected::nowhere, true},
        {"nothing known at all", std::nullopt, std::nullopt, Connected::nowhere, true},
    };
    int pid = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Steps of ten leave room for the relatives: 610 is the browser, 611 its renderer, 612 its
        // host.
        pid += 10;
        addProcess(pid, "/usr/lib/chromium/chromium", 0);
        // A renderer of it, which shows no window of its own and goes with its browser.
        addProcess(pid + 1, "/usr/lib/chromium/chromium", 0, pid);
        const QString dir = QString::number(pid);
        // A missing file and an empty one are different cases, so nothing is written when the row
        // has no value.
        if (c.environment)
            writeFile(dir + QStringLiteral("/environ"), *c.environment);
        if (c.session)
            writeFile(dir + QStringLiteral("/sessionid"), *c.session);
        if (c.connected != Connected::nowhere) {
            const quint64 inode =
                (c.connected == Connected::ours ? ourServer : otherServer).connectClient();
            ASSERT_TRUE(QDir(m_dir.filePath(dir)).mkdir(QStringLiteral("fd")));
            // The link has the kernel's own form, such as "socket:[4321]"; the descriptor number 5
            // carries no meaning.
            ASSERT_EQ(symlink(QByteArray("socket:[" + QByteArray::number(inode) + "]").constData(),
                              QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/fd/5")))),
                      0);
        }
        // A host that the browser started.
        addProcess(pid + 2, "/usr/local/lib/brisko-desk/brisko-native-host", 0, pid);
        const ProcBrowserProcesses processes(m_dir.path(), ours);
        EXPECT_EQ(processes.isRunning(kChromium), c.runs);
        // A host is tied to its browser only when that browser is on our desktop, so the answer
        // follows the same column: the parent's pid or nothing.
        EXPECT_EQ(processes.browserOfHost(pid + 2, kChromium),
                  c.runs ? std::optional<qint64>(pid) : std::nullopt);
        // Without a display of our own nothing can be told apart.
        EXPECT_TRUE(ProcBrowserProcesses(m_dir.path(), Desktop{}).isRunning(kChromium));
        // isRunning() looks through the whole tree, so a Chromium left from a row that runs would
        // make a later row that must not run fail.
        QDir(m_dir.filePath(dir)).removeRecursively();
        QDir(m_dir.filePath(QString::number(pid + 1))).removeRecursively();
        QDir(m_dir.filePath(QString::number(pid + 2))).removeRecursively();
    }
}

TEST_F(ProcBrowserProcessesTest, HostCountsOnlyWhenItsParentIsThatBrowser) {
    addProcess(200, "/usr/lib/chromium/chromium", 0);
    addProcess(201, "/usr/bin/python3", 0);
    addProcess(300, "/usr/local/bin/brisko-native-host", 0, 200);
    addProcess(301, "/usr/local/bin/brisko-native-host", 0, 201);
    // No process 999 was added, so the parent cannot be looked up.
    addProcess(302, "/usr/local/bin/brisko-native-host", 0, 999); // a parent gone
    addProcess(303, "/usr/local/bin/brisko-native-host", 0, 1);   // orphaned
    // With an empty desktop no browser is ruled out by where it runs, which leaves the parent as
    // the only thing under test.
    const ProcBrowserProcesses processes(m_dir.path(), Desktop{});
    EXPECT_EQ(processes.browserOfHost(300, kChromium), std::optional<qint64>(200));
    // The host's parent is Chromium, so a host that claims Chrome is not believed even though it
    // has a real browser behind it.
    EXPECT_FALSE(processes.browserOfHost(300, kChrome)) << "another browser's hello";
    EXPECT_FALSE(processes.browserOfHost(301, kChromium));
    EXPECT_FALSE(processes.browserOfHost(302, kChromium));
    EXPECT_FALSE(processes.browserOfHost(303, kChromium));
    EXPECT_FALSE(processes.browserOfHost(404, kChromium)) << "no such host";
}

TEST(ProcBrowserProcessesLive, FindsNoBrowserAmongTheTestsOwnProcess) {
    // This test program is no browser; the real /proc is readable.
    const ProcBrowserProcesses processes;
    // This asks about the whole machine, so it holds where that browser is not running.
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.microsoft.edgemac")));
}

} // namespace
