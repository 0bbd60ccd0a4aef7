// The browser bridge end to end, once with Debian's Chromium and once with Debian's Firefox
// ESR, each under Xvfb and openbox with our extension and our host installed in a fresh
// profile, pages served by a local TLS server, and the program's real objects reading and
// closing its tabs.
//
//   test_e2e_browser chromium|firefox [gtest flags]
// runs the cases of that browser; it exits 77 (a CTest skip) only when that browser, Xvfb,
// openbox, openssl or xmessage (and, for Firefox, certutil and dbus-daemon) is missing.

#include "FakeAppWindows.h"
#include "FakeCameras.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeUpdaterFramework.h"
#include "PrivateBus.h"
#include "app/AppDelegate.h"
#include "guard/AppUpdater.h"
#include "guard/Browser.h"
#include "guard/BrowserScript.h"
#include "guard/ContextWatch.h"
#include "guard/DriftWatcher.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "guard/WindowHooks.h"
#include "menubar/ToastController.h"
#include "menubar/view/Toast.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourFlow.h"
#include "onboarding/TryStep.h"
#include "platform/linux/BrowserFocusReports.h"
#include "platform/linux/JsonPreferences.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/bridge/BridgeAutomationQuery.h"
#include "platform/linux/bridge/BridgeBrowserTabs.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/BrowserProcesses.h"
#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/x11/X11WindowList.h"
#include "platform/linux/x11/X11Workspace.h"

#include "TestChromium.h"
#include "TlsPageServer.h"
#include "XServerSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macro would eat the Status of Qt's classes.
#undef Status

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Spins the event loop until `done` holds or the time is up.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right when the machine's wall clock is set during a run.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the deadline, so even a zero limit gets one check, and
    // something that came true during the last sleep still counts. The predicate runs again on
    // each round, and several callers rely on that by doing work in it, such as ticking the guard.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The bridge and the other Qt objects made on the main thread get their events only while
        // this loop runs, so a plain sleep here would wait for something that can't arrive. The 20
        // ms is an upper bound: with nothing pending the call returns at once, and the sleep below
        // keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A helper program of the test, started in a process group of its own and stopped by
// its pid (the group carries the browser's zygotes and renderers along).
class Spawned {
public:
    Spawned() = default;
    Spawned(const QString& program, const QStringList& arguments, const QStringList& environment,
            const QString& logFile) {
        // These byte arrays own the characters that argv and envp point into after the fork, so
        // they have to stay alive up to execve. The program's path comes first and serves both as
        // the file to run and as the child's argv[0]. It must be a full path, because execve does
        // no PATH search.
        std::vector<QByteArray> args{QFile::encodeName(program)};
        for (const QString& a : arguments)
            args.push_back(a.toLocal8Bit());
        std::vector<QByteArray> env;
        for (const QString& e : environment)
            env.push_back(e.toLocal8Bit());
        const QByteArray log = QFile::encodeName(logFile);
        m_pid = fork();
        if (m_pid == 0) {
            // The child and the parent both set the group, because either may run first after the
            // fork. Whichever gets there first creates it, so a later kill of the negative pid
            // finds the group.
            setpgid(0, 0);
            // Appending lets several starts share one log, since each browser start of a run
            // writes to the same file.
            const int out = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            // The child reads end of file from its input instead of sharing the test's terminal.
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, STDIN_FILENO);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            // execve finds the end of both arrays by their null pointer.
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            // Reached only when execve failed. _exit skips the exit handlers and buffered output
            // that the child copied from the test process, and 127 is the shell's status for a
            // command that couldn't be run, which wait() would hand back.
            _exit(127);
        }
        if (m_pid > 0)
            setpgid(m_pid, m_pid);
    }
    // The source is left at -1, so its destructor stops nothing. Without that, the temporary in
    // startBrowser() would kill the browser it had just handed over.
    Spawned(Spawned&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    // The child held so far is stopped before its pid is overwritten, as nobody else could stop or
    // reap it afterwards.
    Spawned& operator=(Spawned&& other) noexcept {
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        return *this;
    }
    ~Spawned() { stop(); }

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Waits for a program that ends by itself; its exit status, or -1.
    int wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // A reaped pid is cleared at once, because the system may reuse the number and the
        // destructor would then signal a stranger. On a timeout the pid is kept, so the destructor
        // still stops the program. The result -1 stands for a timeout, a death by signal, or no
        // child at all.
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void stop() {
        if (m_pid <= 0)
            return;
        // A negative pid addresses the whole process group. Only the leader is a child of this
        // process and can be waited for here, so the loop below watches the leader alone.
        kill(-m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                // Stragglers of the group (a renderer slow to go) get no second chance.
                kill(-m_pid, SIGKILL);
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Five seconds of patience are over. SIGKILL can't be caught or ignored, so the blocking
        // waitpid that follows comes back and leaves no zombie.
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

QString findProgram(const char* name) {
    // Gives an empty string when the program isn't on the PATH, which prerequisitesPresent()
    // relies on.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The browser a run is about, and how it is started and handed an address.
struct BrowserUnderTest {
    const char* name; // the test's name for it
    QString bundleID;
    QString launcher;    // what the user starts
    QString programFile; // the browser's own program, which the launcher runs
    const char* windowClass;
    bool firefox;
};

const BrowserUnderTest kChromiumRun{"Chromium",
                                    QStringLiteral("org.chromium.Chromium"),
                                    QStringLiteral("/usr/bin/chromium"),
                                    QStringLiteral("/usr/lib/chromium/chromium"),
                                    "Chromium",
                                    false};
const BrowserUnderTest kFirefoxRun{"Firefox",
                                   QStringLiteral("org.mozilla.firefox"),
                                   QStringLiteral("/usr/bin/firefox-esr"),
                                   QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
                                   "firefox-esr",
                                   true};

void PrintTo(const BrowserUnderTest& run, std::ostream* os) {
    *os << run.name;
}

// Everything the runs share: the display with its window manager, the page server, a
// session bus of the test's own, the bridge and the program's objects over it.
class Desk : public ::testing::Environment {
public:
    // Set in main() before the tests run. googletest takes ownership of a registered environment,
    // so nothing here deletes it.
    static Desk* instance;

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        for (const char* sub : {"home", "runtime", "logs", "profiles"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(m_bus.isRunning());
        startDisplay();
        makeCertificate();
        startServer();

        // Only browsers on the test's own display count: a browser the user has open
        // elsewhere on the machine is none of the run's.
        m_processes = std::make_unique<ProcBrowserProcesses>(QStringLiteral("/proc"),
                                                             Desktop{m_display, {}, {}, {}});
        m_bridge = std::make_unique<BrowserBridge>(path("runtime/brisko-desk"));
        m_bridge->setProcesses(*m_processes);
        ASSERT_TRUE(m_bridge->listen());
        m_tabs = std::make_unique<BridgeBrowserTabs>(*m_bridge, *m_processes);
        m_query = std::make_unique<BridgeAutomationQuery>(*m_bridge, *m_processes);
        X11WorkspaceOptions options;
        options.displayName = m_display.toLatin1();
        options.useBuses = false;
        m_workspace = std::make_unique<X11Workspace>(std::move(options));
        m_scripts = std::make_unique<BrowserScript>(*m_tabs, *m_query, *m_workspace, m_clock);

        // The guard's own objects over a preferences file of this run.
        m_preferences = std::make_unique<JsonPreferences>(preferencesPath());
        m_settings = std::make_unique<DeskSettings>(*m_preferences);
        m_stats = std::make_unique<DeskStats>(*m_preferences, m_clock);
        m_screens.add(Rect{0, 0, 1280, 800}, Rect{0, 0, 1280, 800});
        X11WindowListOptions windowOptions;
        windowOptions.displayName = m_display.toLatin1();
        m_windows = std::make_unique<X11WindowList>(std::move(windowOptions));
        m_geometry = std::make_unique<ScreenGeometry>(m_screens, *m_windows);
        m_focus = std::make_unique<FocusSession>(m_clock, m_scheduler, *m_workspace,
                                                 m_notifications, *m_stats, *m_settings);
    }

    // A fresh guard loop over the shared objects; polls run when the test says.
    std::unique_ptr<DriftWatcher> makeWatcher() {
        return std::make_unique<DriftWatcher>(*m_settings, *m_stats, *m_focus, *m_scripts,
                                              *m_geometry, *m_workspace, m_scheduler, m_clock);
    }
    QString preferencesPath() const { return path("home") + QStringLiteral("/preferences.json"); }
    DeskStats& stats() { return *m_stats; }
    DeskSettings& settings() { return *m_settings; }
    quint16 serverPort() const { return m_port; }
    FocusSession& focus() { return *m_focus; }
    ScreenGeometry& geometry() { return *m_geometry; }
    const QString& display() const { return m_display; }
    qint64 browserPid() const { return m_browser.pid(); }
    const BrowserUnderTest& run() const { return *m_run; }
    Browser browser() const { return *Browser::find(m_run->bundleID); }

    void TearDown() override {
        stopBrowser();
        m_focus.reset();
        m_geometry.reset();
        m_windows.reset();
        m_stats.reset();
        m_settings.reset();
        m_preferences.reset();
        m_scripts.reset();
        m_workspace.reset();
        m_query.reset();
        m_tabs.reset();
        m_bridge.reset();
        m_server.reset();
        m_desktop.stop();
    }

    QString path(const char* sub) const { return m_root + u'/' + QString::fromLatin1(sub); }
    QString pageUrl(const char* host, const char* path) const {
        return QStringLiteral("https://%1:%2%3")
            .arg(QLatin1String(host))
            .arg(m_port)
            .arg(QLatin1String(path));
    }

    // Starts the browser with a fresh profile (ours in it: the host's description, and the
    // extension when `withExtension`) on the address.
    void startBrowser(const BrowserUnderTest& run, const QString& profile, bool withExtension,
                      const QString& address) {
        prepareBrowser(run, profile, withExtension);
        launchBrowser(address);
    }
    // The profile alone, for a run to change before the browser starts on it.
    void prepareBrowser(const BrowserUnderTest& run, const QString& profile, bool withExtension) {
        stopBrowser();
        m_run = &run;
        m_profile = path("profiles") + u'/' + QString::fromLatin1(run.name) + u'-' + profile;
        ASSERT_TRUE(QDir().mkpath(m_profile));
        m_withExtension = withExtension;
        // What the program writes for the user: a Chromium-family browser started on its own
        // profile folder reads it there, Firefox below the home folder.
        const QString hosts =
            run.firefox ? path("home") + QStringLiteral("/.mozilla/native-messaging-hosts")
                        : m_profile + QStringLiteral("/NativeMessagingHosts");
        QString why;
        const NativeHostManifests::Outcome kept = NativeHostManifests::keep(
            hosts,
            run.firefox ? HostManifestKind::allowedExtensions : HostManifestKind::allowedOrigins,
            QStringLiteral(BRISKO_NATIVE_HOST), &why);
        ASSERT_TRUE(kept == NativeHostManifests::Outcome::Written ||
                    kept == NativeHostManifests::Outcome::Kept)
            << why.toStdString();
        if (!run.firefox)
            return;
        ASSERT_TRUE(prepareFirefoxProfile());
        if (!withExtension)
            return;
        // The extension in the profile, as the install script puts it there.
        const QStringList install{QStringLiteral("--build"),
                                  QStringLiteral(BRISKO_BUILD_DIR),
                                  QStringLiteral("--xpi"),
                                  QStringLiteral(BRISKO_FIREFOX_XPI),
                                  QStringLiteral("--firefox-profile"),
                                  m_profile};
        QProcess installer;
        installer.start(QStringLiteral(BRISKO_SOURCE_DIR "/scripts/install-browser-bridge.sh"),
                        install);
        ASSERT_TRUE(installer.waitForFinished(10000));
        ASSERT_EQ(installer.exitCode(), 0) << installer.readAllStandardError().constData();
    }
    void launchBrowser(const QString& address) {
        stopBrowser();
        m_browser = Spawned(m_run->launcher, browserArguments() << address, browserEnvironment(),
                            logFile());
        ASSERT_GT(m_browser.pid(), 0);
    }

    // A second start with the same profile hands the address to the running browser as a
    // new active tab and leaves.
    void openInBrowser(const QString& address, const QStringList& extra = {}) {
        Spawned second(m_run->launcher, browserArguments() << extra << address,
                       browserEnvironment(), path("logs") + QStringLiteral("/open.log"));
        EXPECT_EQ(second.wait(15s), 0);
    }

    void stopBrowser() {
        if (m_browser.pid() <= 0)
            return;
        m_browser.stop();
        // Whatever of it outlived its group (a crash handler) goes by its own pid.
        waitUntil(
            [&] {
                killLeftovers();
                return !m_processes->isRunning(m_run->bundleID);
            },
            10s);
    }

    // Brings a window of the browser to the front the way a pager does, and waits for the
    // workspace to see the browser frontmost.
    bool activateBrowser() {
        const auto isFront = [&] {
            const auto front = m_workspace->frontmost();
            return front && front->bundleID == m_run->bundleID;
        };
        if (waitUntil(isFront, 3s))
            return true;
        activateWindowOfClass(m_run->windowClass);
        return waitUntil(isFront, 5s);
    }

    // Asks the window manager, as a pager does, to bring forward the first window of that
    // WM_CLASS class.
    void activateWindowOfClass(const char* className) {
        Display* display = XOpenDisplay(m_display.toLatin1().constData());
        if (!display)
            return;
        const Window root = DefaultRootWindow(display);
        const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, clientList, 0, 1024, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            const auto* windows = reinterpret_cast<Window*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                XClassHint hint{};
                if (!XGetClassHint(display, windows[i], &hint))
                    continue;
                const bool wanted = hint.res_class && qstrcmp(hint.res_class, className) == 0;
                XFree(hint.res_name);
                XFree(hint.res_class);
                if (!wanted)
                    continue;
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = windows[i];
                event.xclient.message_type = active;
                event.xclient.format = 32;
                event.xclient.data.l[0] = 2; // from a pager
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                           &event);
                break;
            }
            XFree(data);
        }
        XFlush(display);
        XCloseDisplay(display);
    }

    // The outer frame of the active window as the window manager drew it (its frame window,
    // the client's parent), in points with y growing upwards on the 800-point screen.
    std::optional<Rect> activeWindowFrame() const {
        Display* display = XOpenDisplay(m_display.toLatin1().constData());
        if (!display)
            return std::nullopt;
        std::optional<Rect> frame;
        const Window root = DefaultRootWindow(display);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                               1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1) {
            Window window = *reinterpret_cast<Window*>(data);
            // Up to the child of the root: openbox's frame around the client.
            for (;;) {
                Window rootOut, parent;
                Window* children = nullptr;
                unsigned int n = 0;
                if (!XQueryTree(display, window, &rootOut, &parent, &children, &n))
                    break;
                if (children)
                    XFree(children);
                if (parent == root)
                    break;
                window = parent;
            }
            XWindowAttributes a;
            if (XGetWindowAttributes(display, window, &a))
                frame = Rect{double(a.x), 800.0 - double(a.y + a.height), double(a.width),
                             double(a.height)};
        }
        if (data)
            XFree(data);
        XCloseDisplay(display);
        return frame;
    }

    // A program of the test on its display, its output in the log folder.
    Spawned startOnDisplay(const QString& program, const QStringList& arguments) {
        return Spawned(program, arguments, baseEnvironment(),
                       path("logs") + QStringLiteral("/") + QFileInfo(program).fileName() +
                           QStringLiteral(".log"));
    }

    QString logFile() const {
        return path("logs") + u'/' + QString::fromLatin1(m_run->name) + QStringLiteral(".log");
    }

    BrowserBridge& bridge() { return *m_bridge; }
    BridgeBrowserTabs& tabs() { return *m_tabs; }
    BridgeAutomationQuery& query() { return *m_query; }
    BrowserScript& scripts() { return *m_scripts; }
    X11Workspace& workspace() { return *m_workspace; }
    const BrowserProcessInfo& processes() const { return *m_processes; }
    const QString& profile() const { return m_profile; }

private:
    void startDisplay() {
        // openbox gets the same bare environment as the browser, DISPLAY added by the session.
        XServerOptions options;
        options.logDir = path("logs");
        // Gives the optional an empty environment, so that the loop has something to fill and only
        // the listed variables are put in.
        options.environment.emplace();
        for (const QString& variable : baseEnvironment()) {
            // Split at the first equals sign only, so a value that contains one itself stays
            // whole.
            const qsizetype equals = variable.indexOf(u'=');
            options.environment->insert(variable.left(equals), variable.mid(equals + 1));
        }
        // An empty string means that the display and the window manager are up; anything else is
        // the reason they aren't.
        const QString whyNot = m_desktop.start(options);
        ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();
        m_display = QString::fromLatin1(m_desktop.name());
        // Programs started with the test's inherited environment now see this display too, and not
        // the one the test was launched from.
        qputenv("DISPLAY", m_display.toLatin1());
    }

    // A certificate authority of the run's own and the server's certificate signed by it:
    // Firefox trusts the authority (in its profile) but never a certificate that stands for
    // both.
    void makeCertificate() {
        const auto openssl = [](const QStringList& arguments) {
            QProcess process;
            process.start(findProgram("openssl"), arguments);
            const bool ran = process.waitForFinished(30000) && process.exitCode() == 0;
            EXPECT_TRUE(ran) << process.readAllStandardError().constData();
            return ran;
        };
        QFile extensions(path("leaf.ext"));
        ASSERT_TRUE(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName=DNS:www.youtube.com,DNS:example.org\n"
                         "basicConstraints=CA:FALSE\n");
        extensions.close();
        ASSERT_TRUE(
            openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"),
                     path("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-subj"), QStringLiteral("/CN=Brisko test authority")}));
        ASSERT_TRUE(
            openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-keyout"), path("key.pem"),
                     QStringLiteral("-out"), path("leaf.csr"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=www.youtube.com")}));
        ASSERT_TRUE(
            openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     path("leaf.csr"), QStringLiteral("-CA"), path("ca.pem"),
                     QStringLiteral("-CAkey"), path("ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), path("cert.pem"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), path("leaf.ext")}));
    }

    void startServer() {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        QFile cert(path("cert.pem"));
        QFile key(path("key.pem"));
        ASSERT_TRUE(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        m_server = std::make_unique<TlsPageServer>(QSslCertificate(cert.readAll()),
                                                   QSslKey(key.readAll(), QSsl::Rsa));
        m_port = m_server->port();
        ASSERT_NE(m_port, 0);
    }

    // A Firefox profile that opens no page of its own, talks to no server but ours (the
    // test's hosts resolve here), trusts the test's certificate and asks nothing.
    bool prepareFirefoxProfile() {
        QFile prefs(m_profile + QStringLiteral("/user.js"));
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write("user_pref(\"network.dns.localDomains\", \"www.youtube.com,example.org\");\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
                    "user_pref(\"datareporting.policy.firstRunURL\", \"\");\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.tabs.warnOnClose\", false);\n"
                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
                    "user_pref(\"app.update.enabled\", false);\n"
                    "user_pref(\"extensions.update.enabled\", false);\n"
                    "user_pref(\"network.captive-portal-service.enabled\", false);\n"
                    "user_pref(\"browser.safebrowsing.update.enabled\", false);\n");
        prefs.close();
        const QString db = QStringLiteral("sql:") + m_profile;
        QProcess make;
        make.start(findProgram("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), db,
                                             QStringLiteral("--empty-password")});
        QProcess add;
        if (!make.waitForFinished(10000) || make.exitCode() != 0)
            return false;
        add.start(findProgram("certutil"),
                  {QStringLiteral("-A"), QStringLiteral("-d"), db, QStringLiteral("-n"),
                   QStringLiteral("brisko-test"), QStringLiteral("-t"), QStringLiteral("C,,"),
                   QStringLiteral("-i"), path("ca.pem")});
        return add.waitForFinished(10000) && add.exitCode() == 0;
    }

    QStringList baseEnvironment() const {
        return {QStringLiteral("HOME=") + path("home"),
                QStringLiteral("DISPLAY=") + m_display,
                QStringLiteral("XDG_RUNTIME_DIR=") + path("runtime"),
                QStringLiteral("XDG_CONFIG_HOME=") + path("home") + QStringLiteral("/.config"),
                QStringLiteral("XDG_CACHE_HOME=") + path("home") + QStringLiteral("/.cache"),
                QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
                QStringLiteral("LANG=C.UTF-8")};
    }
    QStringList browserEnvironment() const {
        if (m_run->firefox) {
            // A bus of the test's own: a second start hands its address over it.
            return baseEnvironment()
                   << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_bus.address()
                   << QStringLiteral("MOZ_CRASHREPORTER_DISABLE=1");
        }
        // No session bus: the browser must not find (or start) one of the machine's.
        return baseEnvironment() << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=disabled:");
    }
    QStringList browserArguments() const {
        if (m_run->firefox)
            return {QStringLiteral("--profile"), m_profile};
        return testChromiumArguments(m_profile, m_withExtension, QSize(1100, 700));
    }
    // Processes started for our profile that left the browser's group.
    void killLeftovers() {
        const QByteArray marker = m_profile.toLocal8Bit();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const pid_t pid = entry.toInt(&isPid);
            if (!isPid || pid == getpid())
                continue;
            QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(marker))
                kill(pid, SIGKILL);
        }
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/brisko-e2e-XXXXXX")};
    QString m_root;
    QString m_display;
    QString m_profile;
    const BrowserUnderTest* m_run = &kChromiumRun;
    bool m_withExtension = false;
    PrivateBus m_bus;
    XServerSession m_desktop;
    Spawned m_browser;
    std::unique_ptr<TlsPageServer> m_server;
    quint16 m_port = 0;
    std::unique_ptr<ProcBrowserProcesses> m_processes;
    LinuxClock m_clock;
    std::unique_ptr<BrowserBridge> m_bridge;
    std::unique_ptr<BridgeBrowserTabs> m_tabs;
    std::unique_ptr<BridgeAutomationQuery> m_query;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<BrowserScript> m_scripts;
    // Delays and background work wait for the test: its polls run when it says.
    FakeClock m_schedulerClock;
    FakeScheduler m_scheduler{m_schedulerClock};
    FakeNotifications m_notifications;
    FakeScreens m_screens;
    std::unique_ptr<JsonPreferences> m_preferences;
    std::unique_ptr<DeskSettings> m_settings;
    std::unique_ptr<DeskStats> m_stats;
    std::unique_ptr<X11WindowList> m_windows;
    std::unique_ptr<ScreenGeometry> m_geometry;
    std::unique_ptr<FocusSession> m_focus;
};

Desk* Desk::instance = nullptr;

// The running processes of our native host on the test's display (another run of this
// build may have its own elsewhere).
std::vector<pid_t> nativeHostPids() {
    const QString host = QFileInfo(QStringLiteral(BRISKO_NATIVE_HOST)).canonicalFilePath();
    DesktopCheck onTestsDisplay(Desktop{Desk::instance->display(), {}, {}, {}});
    std::vector<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (isPid &&
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() ==
                host &&
            onTestsDisplay.holds(pid))
            pids.push_back(pid);
    }
    return pids;
}

// The active tab as the guard reads it: the event loop runs until the browser's answer
// is in.
std::optional<TabInfo> readNow() {
    std::optional<std::optional<TabInfo>> got;
    Desk::instance->scripts().readActiveTab(Desk::instance->browser(),
                                            [&](const std::optional<TabInfo>& tab) { got = tab; });
    // Woken by the answer itself, so that a round trip measures the bridge, not the wait.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!got && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return got.value_or(std::nullopt);
}

// Read until `expected` shows (pages load, a new tab takes a moment to become active).
std::optional<TabInfo> readUntil(const QUrl& expected, std::chrono::milliseconds limit) {
    std::optional<TabInfo> tab;
    waitUntil(
        [&] {
            tab = readNow();
            return tab && tab->url == expected;
        },
        limit);
    return tab;
}

// One poll of the guard, to its end.
void poll(DriftWatcher& watcher) {
    watcher.tick();
    waitUntil([&] { return !watcher.polling(); }, 3s);
}

// The swat: whether the tab was closed, once the browser has answered.
std::optional<bool> swat(DriftWatcher& watcher, const Drift& drift) {
    std::optional<bool> closed;
    watcher.closeIfStillDrifting(drift, [&](bool c) { closed = c; });
    waitUntil([&] { return closed.has_value(); }, 5s);
    return closed;
}

// A read straight over the bridge, to see what the extension says.
std::optional<BrowserBridge::Exchange> exchangeNow(const QString& bundleID) {
    std::optional<BrowserBridge::Exchange> outcome;
    Desk::instance->bridge().exchange(bundleID, bridge::Message::request(0, bridge::Op::Read),
                                      1500ms,
                                      [&](const BrowserBridge::Exchange& e) { outcome = e; });
    waitUntil([&] { return outcome.has_value(); }, 3s);
    return outcome;
}

// The browser this run of the program is about (its first argument).
const BrowserUnderTest* g_run = &kChromiumRun;

class BrowserEndToEnd : public ::testing::TestWithParam<BrowserUnderTest> {
protected:
    void SetUp() override {
        if (GetParam().bundleID != g_run->bundleID)
            GTEST_SKIP() << "this run is about " << g_run->name;
    }
};

TEST_P(BrowserEndToEnd, WithoutTheExtensionTheFirstReadBooksNotPermitted) {
    Desk& desk = *Desk::instance;
    const QString id = GetParam().bundleID;
    desk.startBrowser(GetParam(), QStringLiteral("no-extension"), false,
                      desk.pageUrl("example.org", "/article"));
    ASSERT_TRUE(waitUntil([&] { return desk.processes().isRunning(id); }, 10s));
    ASSERT_TRUE(desk.activateBrowser()) << "the browser never became the active window";

    // A browser that has only just started raises no alert yet.
    EXPECT_EQ(desk.query().query(id, false), AutomationError::wouldAsk);
    // The read books the missing extension, unless an earlier case's host of this browser left
    // only moments ago: then it is on its way back, which raises no alert either.
    const std::optional<double> left = desk.bridge().disconnectedFor(id);
    EXPECT_FALSE(readNow());
    EXPECT_EQ(desk.scripts().lastError(id), left && *left < BridgeAutomationQuery::kStartingSeconds
                                                ? AutomationError::wouldAsk
                                                : AutomationError::notPermitted);
    EXPECT_FALSE(desk.bridge().isConnected(id));

    // The guard says nothing while the browser is starting, then reports it once.
    auto watcher = desk.makeWatcher();
    int problems = 0;
    int drifts = 0;
    watcher->onPermissionProblem = [&](const Browser& b) {
        EXPECT_EQ(b.bundleID, id);
        ++problems;
    };
    watcher->onDrift = [&](const Drift&) { ++drifts; };
    poll(*watcher);
    EXPECT_EQ(problems, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            poll(*watcher);
            return problems > 0;
        },
        std::chrono::milliseconds(int(BridgeAutomationQuery::kStartingSeconds * 1000) + 8000)))
        << "the denial was never reported";
    for (int i = 0; i < 3; ++i)
        poll(*watcher);
    EXPECT_EQ(problems, 1);
    EXPECT_EQ(drifts, 0);

    desk.stopBrowser();
    EXPECT_EQ(desk.query().query(id, false), AutomationError::notRunning);
    EXPECT_FALSE(readNow());
    EXPECT_EQ(desk.scripts().lastError(id), AutomationError::notRunning);
}

// What a Wayland desktop learns only from the browser: whether its window has the focus.
TEST_P(BrowserEndToEnd, ExtensionReportsItsWindowsFocusAndItsLossToAnotherWindow) {
    Desk& desk = *Desk::instance;
    const QString id = GetParam().bundleID;
    desk.startBrowser(GetParam(), QStringLiteral("focus-reports"), true,
                      desk.pageUrl("example.org", "/article"));
    ASSERT_TRUE(waitUntil([&] { return desk.bridge().isConnected(id); }, 20s))
        << "the extension's host never reached the bridge";
    ASSERT_TRUE(desk.activateBrowser()) << "the browser never became the active window";
    const BrowserFocusReports& reports = desk.bridge().focusReports();
    const FocusedBrowser browser{id, desk.browserPid()};
    EXPECT_TRUE(waitUntil([&] { return reports.focusedBrowser() == browser; }, 5s))
        << "the browser in front was never reported";

    // Another program's window takes the focus: Chromium sends no event of its own for
    // that, the extension's look at its window tells.
    Spawned other =
        desk.startOnDisplay(findProgram("xmessage"), {QStringLiteral("another program")});
    ASSERT_TRUE(waitUntil(
        [&] {
            desk.activateWindowOfClass("Xmessage");
            const auto front = desk.workspace().frontmost();
            return !front || front->bundleID != id;
        },
        10s))
        << "the other window never came to the front";
    EXPECT_TRUE(waitUntil([&] { return !reports.focusedBrowser(); }, 5s))
        << "the loss of the focus was never reported";

    ASSERT_TRUE(desk.activateBrowser());
    EXPECT_TRUE(waitUntil([&] { return reports.focusedBrowser() == browser; }, 5s));
    other.stop();
    desk.stopBrowser();
    EXPECT_TRUE(waitUntil([&] { return !reports.focusedBrowser(); }, 5s));
}

TEST_P(BrowserEndToEnd, GuardReportsTheShortsDriftAndClosesExactlyThatTab) {
    Desk& desk = *Desk::instance;
    const QString id = GetParam().bundleID;
    const QUrl article(desk.pageUrl("example.org", "/article"));
    const QUrl shorts(desk.pageUrl("www.youtube.com", "/shorts/e2e-abc123"));
    desk.startBrowser(GetParam(), QStringLiteral("with-extension"), true, article.toString());
    ASSERT_TRUE(waitUntil([&] { return desk.bridge().isConnected(id); }, 20s))
        << "the extension's host never reached the bridge";
    EXPECT_EQ(desk.query().query(id, false), AutomationError::none);
    ASSERT_TRUE(desk.activateBrowser()) << "the browser never became the active window";

    auto tab = readUntil(article, 10s);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, article);
    EXPECT_EQ(tab->tabIndex, 1);
    EXPECT_EQ(tab->tabCount, 1);
    EXPECT_TRUE(tab->id) << "the browser's id of the tab comes with it";
    EXPECT_EQ(desk.scripts().lastError(id), AutomationError::none);

    auto watcher = desk.makeWatcher();
    std::vector<Drift> drifts;
    std::vector<Drift> closed;
    int problems = 0;
    watcher->onDrift = [&](const Drift& d) { drifts.push_back(d); };
    watcher->onClosed = [&](const Drift& d) { closed.push_back(d); };
    watcher->onPermissionProblem = [&](const Browser&) { ++problems; };
    const int closedBefore = desk.stats().closedToday();
    EXPECT_EQ(closedBefore, 0); // a fresh preferences file

    // A page under no rule: no drift.
    poll(*watcher);
    poll(*watcher);
    EXPECT_TRUE(drifts.empty());
    EXPECT_FALSE(watcher->current());

    desk.openInBrowser(shorts.toString());
    tab = readUntil(shorts, 10s);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, shorts);
    EXPECT_EQ(tab->tabIndex, 2);
    EXPECT_EQ(tab->tabCount, 2);
    const auto front = desk.workspace().frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleID, id);

    poll(*watcher);
    ASSERT_EQ(drifts.size(), 1u);
    EXPECT_EQ(drifts[0].ruleName, QStringLiteral("YouTube Shorts"));
    EXPECT_EQ(drifts[0].tab.url, shorts);
    EXPECT_EQ(drifts[0].browser.bundleID, id);
    EXPECT_EQ(drifts[0].pid, front->pid);
    // The chase's target: the browser's outer frame as the window manager drew it, and the
    // tab's handle inside the tab strip at its top.
    ASSERT_TRUE(drifts[0].window.has_value());
    EXPECT_EQ(drifts[0].window, desk.activeWindowFrame());
    ASSERT_TRUE(drifts[0].tabPoint.has_value());
    EXPECT_GT(drifts[0].tabPoint->y, drifts[0].window->maxY() - 65);
    EXPECT_LT(drifts[0].tabPoint->y, drifts[0].window->maxY());
    EXPECT_GT(drifts[0].tabPoint->x, drifts[0].window->minX() + 44);
    EXPECT_LT(drifts[0].tabPoint->x, drifts[0].window->maxX());
    poll(*watcher); // the same page: refreshed quietly
    EXPECT_EQ(drifts.size(), 1u);

    // With the browser in front its window counts as focused.
    const auto direct = exchangeNow(id);
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->outcome, BrowserBridge::Exchange::Outcome::Answered);
    ASSERT_TRUE(direct->answer.tab);
    EXPECT_TRUE(direct->answer.tab->focused);

    // The read's round trip, as the guard's polls meet it once the new page has settled.
    waitUntil([] { return false; }, 1500ms);
    std::vector<double> ms;
    for (int i = 0; i < 100; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto read = readNow();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        ASSERT_TRUE(read);
        ASSERT_EQ(read->url, shorts);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: bridge read round trip over 100 reads: p50 %.2f ms, p90 %.2f ms, "
                "p99 %.2f ms, max %.2f ms\n",
                GetParam().name, ms[49], ms[89], ms[98], ms[99]);
    ::testing::Test::RecordProperty("read_p50_ms", QString::number(ms[49], 'f', 2).toStdString());
    ::testing::Test::RecordProperty("read_p99_ms", QString::number(ms[98], 'f', 2).toStdString());

    // The swat: exactly the shorts tab goes, the article stays, and it is counted.
    EXPECT_EQ(swat(*watcher, drifts[0]), true);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].ruleName, QStringLiteral("YouTube Shorts"));
    EXPECT_FALSE(watcher->current());
    tab = readUntil(article, 5s);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, article);
    EXPECT_EQ(tab->tabIndex, 1);
    EXPECT_EQ(tab->tabCount, 1);
    EXPECT_EQ(desk.stats().closedToday(), closedBefore + 1);
    {
        // Counted in the preferences file itself, once the loop's turn has written it.
        QCoreApplication::processEvents();
        JsonPreferences onDisk(desk.preferencesPath());
        EXPECT_EQ(onDisk.intValue(PrefKey::statsClosedToday), closedBefore + 1);
    }
    poll(*watcher);
    EXPECT_EQ(drifts.size(), 1u);
    EXPECT_EQ(problems, 0);

    // A tab switched to after the read stays: the close names the tab that was read.
    desk.openInBrowser(shorts.toString());
    const auto read = readUntil(shorts, 10s);
    ASSERT_TRUE(read);
    desk.openInBrowser(article.toString());
    ASSERT_TRUE(readUntil(article, 10s));
    std::optional<bool> closedIt;
    desk.scripts().closeActiveTab(desk.browser(), *read, [&](bool c) { closedIt = c; });
    ASSERT_TRUE(waitUntil([&] { return closedIt.has_value(); }, 5s));
    EXPECT_FALSE(*closedIt);
    tab = readNow();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, article);
    EXPECT_EQ(tab->tabCount, 3);

    // A host that goes away is started again by the extension, and reads go on.
    const std::vector<pid_t> hosts = nativeHostPids();
    ASSERT_EQ(hosts.size(), 1u);
    kill(hosts[0], SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !desk.bridge().isConnected(id); }, 5s));
    // Meanwhile no alert: the browser's extension is on its way back.
    EXPECT_EQ(desk.query().query(id, false), AutomationError::wouldAsk);
    EXPECT_TRUE(waitUntil([&] { return desk.bridge().isConnected(id); }, 10s))
        << "the extension did not reconnect";
    tab = readUntil(article, 5s);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, article);

    // A private window in front, which the extension cannot see, while the normal window
    // behind it shows shorts again: the guard sees no tab in front and closes nothing.
    // Chromium tells of its normal window, not focused; Firefox of no window at all.
    desk.openInBrowser(shorts.toString());
    ASSERT_TRUE(readUntil(shorts, 10s));
    desk.openInBrowser(article.toString(), {GetParam().firefox ? QStringLiteral("--private-window")
                                                               : QStringLiteral("--incognito")});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto answer = exchangeNow(id);
            return answer && answer->outcome == BrowserBridge::Exchange::Outcome::Answered &&
                   (!answer->answer.tab || !answer->answer.tab->focused);
        },
        10s))
        << "the private window never took the focus";
    EXPECT_EQ(desk.workspace().frontmost().value_or(RunningApp{}).bundleID, id);
    EXPECT_FALSE(readNow());
    EXPECT_EQ(desk.scripts().lastError(id), AutomationError::none);
    for (int i = 0; i < 3; ++i)
        poll(*watcher);
    EXPECT_EQ(drifts.size(), 1u);
    EXPECT_EQ(closed.size(), 1u);
    const auto behind = exchangeNow(id);
    ASSERT_TRUE(behind);
    if (GetParam().firefox) {
        EXPECT_FALSE(behind->answer.tab);
    } else {
        ASSERT_TRUE(behind->answer.tab);
        EXPECT_EQ(QUrl(behind->answer.tab->url), shorts);
        EXPECT_EQ(behind->answer.tab->count, 4);
    }

    desk.stopBrowser();
    EXPECT_TRUE(waitUntil([&] { return !desk.bridge().isConnected(id); }, 5s));
}

// The welcome window as its controller sees it, counting how often it was brought back.
class RecordingWelcomeWindow : public WelcomeWindowPort {
public:
    // The count lives with the test and is held by reference, because the window itself is handed
    // to the controller and may be gone before the count is read.
    RecordingWelcomeWindow(OnboardingWindow& controller, int& fronts)
        : m_controller(controller), m_fronts(fronts) {}
    void present() override {}
    void bringToFront() override { ++m_fronts; }
    std::optional<Rect> frame() const override { return std::nullopt; }
    // There is no real window to report its closing, so the controller is told directly and
    // closeWindow() can run its course.
    void close() override { m_controller.windowWillClose(); }
    void release() override {}

private:
    OnboardingWindow& m_controller;
    int& m_fronts;
};

// With no visible titled window ever reported, the number of activations depends only on what the
// controller asks for.
class CountingAppWindows : public AppWindows {
public:
    bool hasVisibleTitledWindow() const override { return false; }
    void activateApp() override { ++activations; }
    int activations = 0;
};

// The desktop as the tour's try sees it. Opening an address in Chromium starts Chromium
// (the test's profile) with that address, its port the local server's: the host is mapped
// by the browser's resolver rules as in the runs above.
class TryWorkspace : public Workspace {
public:
    explicit TryWorkspace(Desk& desk) : m_desk(desk) {}
    std::optional<RunningApp> frontmost() const override { return m_desk.workspace().frontmost(); }
    qint64 ownPid() const override { return m_desk.workspace().ownPid(); }
    bool isInstalled(const QString& bundleID) const override {
        return m_desk.workspace().isInstalled(bundleID);
    }
    bool openUrl(const QUrl& url, const std::optional<QString>& bundleID) override {
        opened.push_back({url, bundleID});
        if (bundleID != m_desk.run().bundleID)
            return false;
        QUrl local(url);
        local.setPort(m_desk.serverPort());
        m_desk.openInBrowser(local.toString());
        return true;
    }
    bool launch(const QString&) override { return false; }

    std::vector<std::pair<QUrl, std::optional<QString>>> opened;

private:
    Desk& m_desk;
};

TEST_P(BrowserEndToEnd, TheToursTryOpensAShortTheCatClosesAndTheTourComesBackDone) {
    Desk& desk = *Desk::instance;
    const QString id = GetParam().bundleID;
    const QUrl article(desk.pageUrl("example.org", "/article"));
    desk.startBrowser(GetParam(), QStringLiteral("tour-try"), true, article.toString());
    ASSERT_TRUE(waitUntil([&] { return desk.bridge().isConnected(id); }, 20s))
        << "the extension's host never reached the bridge";
    ASSERT_TRUE(desk.activateBrowser()) << "the browser never became the active window";
    ASSERT_TRUE(readUntil(article, 10s));

    // The tour, on its try step.
    FakeClock tourClock;
    FakeScheduler tourScheduler(tourClock);
    WindowHooks hooks;
    CountingAppWindows appWindows;
    int fronts = 0;
    OnboardingWindow controller({desk.settings(), hooks, &appWindows, nullptr},
                                [&fronts](OnboardingWindow& c, TourFlow&) {
                                    return std::make_unique<RecordingWelcomeWindow>(c, fronts);
                                });
    controller.show();
    ASSERT_TRUE(controller.flow());
    TourFlow& flow = *controller.flow();
    while (flow.step() < 4)
        flow.next();
    const GuardStatus status = TryStep::statusFrom(&hooks);
    ASSERT_TRUE(TryStep::canTry(status, TryStep::shortsWouldClose(desk.settings(), status, {})));

    // Opening the tour brought it to the front once already.
    const int frontsAtStart = fronts;
    const int activationsAtStart = appWindows.activations;
    TryWorkspace workspace(desk);
    TryRunner runner({desk.settings(), desk.stats(), tourScheduler, workspace, desk.query(),
                      nullptr, &controller},
                     flow);
    const int closedToday = desk.stats().closedToday();
    runner.openShorts();
    EXPECT_EQ(tryPhaseFor(flow.tryStart(), desk.stats().closedTotal()), TryPhase::watching);
    // The probe asks the bridge off the main thread, and its answer opens the Short.
    tourScheduler.runAllBackground();
    tourScheduler.runPending();
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0].first, TryStep::shortsUrl());
    EXPECT_EQ(workspace.opened[0].second, id);
    EXPECT_EQ(runner.browserName(), desk.browser().name);
    EXPECT_FALSE(runner.note());
    const QUrl shorts(desk.pageUrl("www.youtube.com", "/shorts"));
    ASSERT_TRUE(readUntil(shorts, 15s)) << "the Short never became the active tab";

    // The guard sees the Short and the cat swats it.
    auto watcher = desk.makeWatcher();
    std::vector<Drift> drifts;
    watcher->onDrift = [&](const Drift& d) { drifts.push_back(d); };
    ASSERT_TRUE(waitUntil(
        [&] {
            poll(*watcher);
            return !drifts.empty();
        },
        10s));
    EXPECT_EQ(drifts[0].ruleName, QStringLiteral("YouTube Shorts"));
    EXPECT_EQ(fronts, frontsAtStart);
    ASSERT_EQ(swat(*watcher, drifts[0]), true);
    EXPECT_TRUE(readUntil(article, 10s)) << "the Short's tab did not go";
    EXPECT_EQ(desk.stats().closedToday(), closedToday + 1);
    EXPECT_EQ(tryPhaseFor(flow.tryStart(), desk.stats().closedTotal()), TryPhase::done);

    // 1.2 s after the close the tour comes back to the front.
    tourScheduler.advance(TryRunner::kBringBackDelay - 0.1);
    EXPECT_EQ(fronts, frontsAtStart);
    tourScheduler.advance(0.2);
    EXPECT_EQ(fronts, frontsAtStart + 1);
    EXPECT_EQ(appWindows.activations, activationsAtStart + 1);

    controller.closeWindow();
    desk.stopBrowser();
}

// The undo toast end to end: a focus rule's page closed during a session, the toast's
// button, and the page back in the same browser, let through until the session ends.
TEST_P(BrowserEndToEnd, UndoToastReopensAFocusPageThatThenStaysForTheSession) {
    Desk& desk = *Desk::instance;
    const QString id = GetParam().bundleID;
    const QUrl article(desk.pageUrl("example.org", "/article"));
    const QUrl trending(desk.pageUrl("www.youtube.com", "/feed/trending"));
    desk.startBrowser(GetParam(), QStringLiteral("focus-undo"), true, article.toString());
    ASSERT_TRUE(waitUntil([&] { return desk.bridge().isConnected(id); }, 20s))
        << "the extension's host never reached the bridge";
    ASSERT_TRUE(desk.activateBrowser()) << "the browser never became the active window";
    ASSERT_TRUE(readUntil(article, 10s));
    const qint64 browser = desk.browserPid();

    // The program's delegate over the shared objects; its own delays wait for the test.
    FakeClock delayClock;
    FakeScheduler delays{delayClock};
    FakeCameras cameras;
    ContextWatch camera(cameras, delays, delayClock, [] { return false; });
    FakeAppWindows appWindows;
    FakeUpdaterFramework framework;
    std::unique_ptr<AppUpdater> updater;
    LinuxClock clock;
    // What the delegate starts is recorded, then handed to the running browser the way
    // a second start of a user's browser hands it on.
    std::vector<std::pair<QString, QStringList>> started;
    X11WorkspaceOptions options;
    options.displayName = desk.display().toLatin1();
    options.useBuses = false;
    options.startProgram = [&](const QString& program, const QStringList& arguments) {
        started.emplace_back(program, arguments);
        if (arguments.size() == 1)
            desk.openInBrowser(arguments.first());
        return true;
    };
    X11Workspace workspace(std::move(options));
    AppDelegate::Services services{desk.settings(),
                                   desk.stats(),
                                   desk.focus(),
                                   desk.scripts(),
                                   desk.geometry(),
                                   camera,
                                   workspace,
                                   delays,
                                   clock,
                                   appWindows,
                                   [&]() -> AppUpdater& {
                                       if (!updater)
                                           updater = std::make_unique<AppUpdater>(
                                               framework, delays, appWindows, [] { return false; });
                                       return *updater;
                                   },
                                   {}};
    AppDelegate delegate(services);
    int alerts = 0;
    delegate.runAlert = [&](const AutomationAlertText&) {
        ++alerts;
        return 1;
    };
    QPointer<ToastWindow> toastWindow;
    ToastController toasts(
        delays,
        [&](const ToastContent& content) {
            auto surface = std::make_unique<ToastWindowSurface>(content, nullptr);
            toastWindow = surface->window();
            return surface;
        },
        [](Point) {
            return Rect{0, 0, 1280, 800};
        });
    delegate.showToast = [&](const ClosedTabToast& toast) {
        toasts.show(toast.text, toast.button, toast.undo, toast.anchor);
    };
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.watcher());
    DriftWatcher& watcher = *delegate.watcher();
    std::vector<Drift> drifts;
    std::vector<Drift> closed;
    watcher.onDrift = [&, chase = watcher.onDrift](const Drift& d) {
        drifts.push_back(d);
        if (chase)
            chase(d);
    };
    watcher.onClosed = [&, toast = watcher.onClosed](const Drift& d) {
        closed.push_back(d);
        if (toast)
            toast(d);
    };

    desk.focus().start(25);
    ASSERT_TRUE(desk.focus().isActive());
    desk.openInBrowser(trending.toString());
    ASSERT_TRUE(readUntil(trending, 10s));
    poll(watcher);
    ASSERT_EQ(drifts.size(), 1u);
    EXPECT_EQ(drifts[0].scope, RuleScope::Focus);
    EXPECT_EQ(drifts[0].ruleName, QStringLiteral("YouTube home & Trending"));
    EXPECT_EQ(drifts[0].tab.url, trending);
    ASSERT_TRUE(watcher.current());

    // The swat closes the page and the toast shows.
    EXPECT_EQ(swat(watcher, *watcher.current()), true);
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_TRUE(readUntil(article, 10s)) << "the focus page was not closed";
    ASSERT_TRUE(toasts.isShown());
    ASSERT_TRUE(toastWindow);
    EXPECT_TRUE(toastWindow->isVisible());
    const QString cat = CatBreed::named(desk.settings().breed()).name;
    const QString site = desk.settings().focusWholeSites()
                             ? QStringLiteral("YouTube")
                             : QStringLiteral("YouTube home & Trending");
    EXPECT_EQ(toastWindow->message()->text(), cat + " closed " + site + ". Back to focus!");
    EXPECT_EQ(toastWindow->actionButton()->text(), QStringLiteral("Oops, I need it"));
    EXPECT_TRUE(started.empty());

    // "Oops, I need it": the same address goes back to the same browser, through its
    // extension: nothing new is started.
    QTest::mouseClick(toastWindow->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(toasts.isShown());
    auto tab = readUntil(trending, 10s);
    ASSERT_TRUE(tab) << "the page did not come back";
    EXPECT_EQ(tab->tabCount, 2);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(desk.browserPid(), browser);
    ASSERT_TRUE(desk.workspace().frontmost());
    EXPECT_EQ(desk.workspace().frontmost()->pid, browser);

    // For the rest of the session the page stays.
    waitUntil(
        [&] {
            poll(watcher);
            return false;
        },
        3s);
    EXPECT_EQ(drifts.size(), 1u);
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_FALSE(watcher.current());
    tab = readNow();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->url, trending);

    // The next session guards it again.
    desk.focus().stop(false);
    desk.focus().start(25);
    poll(watcher);
    ASSERT_EQ(drifts.size(), 2u);
    EXPECT_EQ(drifts[1].tab.url, trending);
    desk.focus().stop(false);
    EXPECT_EQ(alerts, 0);
    desk.stopBrowser();
}

// Firefox hands the host the id of the extension that asked for it: a host description
// that lets another extension start our host gets that extension nowhere.
TEST(FirefoxEndToEnd, HostStartedForAnotherExtensionIsRefusedAndOursGetsIn) {
    if (!g_run->firefox)
        GTEST_SKIP() << "this run is about " << g_run->name;
    Desk& desk = *Desk::instance;
    const QString id = kFirefoxRun.bundleID;
    desk.prepareBrowser(kFirefoxRun, QStringLiteral("two-extensions"), true);
    // Another extension, the same files under another id, in the same profile, and a host
    // description that names both.
    const QString other = QStringLiteral("other@example.org");
    const QString work = desk.path("profiles") + QStringLiteral("/other-extension");
    ASSERT_TRUE(QDir().mkpath(work));
    QFile manifest(QStringLiteral(BRISKO_SOURCE_DIR "/resources/browser-extension/manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QFile copy(work + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(manifest.readAll().replace(bridge::kFirefoxExtensionId, other.toUtf8()));
    copy.close();
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(BRISKO_SOURCE_DIR "/resources/browser-extension/background.js"),
                    work + QStringLiteral("/background.js")));
    QProcess zip;
    zip.setWorkingDirectory(work);
    zip.start(QStringLiteral(BRISKO_CMAKE),
              {QStringLiteral("-E"), QStringLiteral("tar"), QStringLiteral("cf"),
               desk.profile() + QStringLiteral("/extensions/") + other + QStringLiteral(".xpi"),
               QStringLiteral("--format=zip"), QStringLiteral("manifest.json"),
               QStringLiteral("background.js")});
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_EQ(zip.exitCode(), 0);
    const QString hosts = desk.path("home") + QStringLiteral("/.mozilla/native-messaging-hosts/") +
                          QString::fromLatin1(bridge::kHostName) + QStringLiteral(".json");
    QFile description(hosts);
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    QJsonObject edited = QJsonDocument::fromJson(description.readAll()).object();
    description.close();
    ASSERT_EQ(edited.value(QLatin1String("path")).toString(), QStringLiteral(BRISKO_NATIVE_HOST));
    edited.insert(QStringLiteral("allowed_extensions"),
                  QJsonArray{QLatin1String(bridge::kFirefoxExtensionId), other});
    // Our host as Firefox starts it, its notes kept in a file of the test's: the shell gives
    // way to it, so that its parent is still the browser.
    const QString notes = work + QStringLiteral("/host-notes.log");
    const QString wrapper = work + QStringLiteral("/host");
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec '" BRISKO_NATIVE_HOST "' \"$@\" 2>>'" + QFile::encodeName(notes) +
                 "'\n");
    script.close();
    ASSERT_TRUE(
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    edited.insert(QStringLiteral("path"), wrapper);
    ASSERT_TRUE(description.open(QIODevice::WriteOnly | QIODevice::Truncate));
    description.write(QJsonDocument(edited).toJson());
    description.close();

    desk.launchBrowser(desk.pageUrl("example.org", "/article"));
    ASSERT_TRUE(waitUntil([&] { return desk.bridge().isConnected(id); }, 20s))
        << "our extension's host never reached the bridge";
    // The other extension keeps asking; its hosts say why they leave, and never get in.
    QByteArray said;
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile log(notes);
            if (log.open(QIODevice::ReadOnly))
                said = log.readAll();
            return said.contains("only Brisko's extension may use this host");
        },
        10s))
        << said.constData();
    EXPECT_EQ(desk.bridge().openConnections(), 1);
    EXPECT_EQ(desk.bridge().connectedBrowsers(), QStringList{id});
    desk.stopBrowser();
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserEndToEnd, ::testing::Values(kChromiumRun, kFirefoxRun),
                         [](const ::testing::TestParamInfo<BrowserUnderTest>& info) {
                             return std::string(info.param.name);
                         });

bool present(const char* program) {
    if (!findProgram(program).isEmpty())
        return true;
    std::printf("missing %s\n", program);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (which != QLatin1String("chromium") && which != QLatin1String("firefox")) {
        std::fprintf(stderr, "usage: %s chromium|firefox [gtest flags]\n", argv[0]);
        return 2;
    }
    std::memmove(argv + 1, argv + 2, sizeof(char*) * size_t(argc - 1));
    --argc;
    ::testing::InitGoogleTest(&argc, argv);
    const BrowserUnderTest& run = which == QLatin1String("firefox") ? kFirefoxRun : kChromiumRun;
    bool ready = present("Xvfb") & present("openbox") & present("openssl") & present("xmessage");
    if (run.firefox)
        ready = present("certutil") & present("dbus-daemon") & ready;
    if (!QFile::exists(run.launcher) || !QFile::exists(run.programFile)) {
        std::printf("missing %s (%s)\n", run.name, qPrintable(run.programFile));
        ready = false;
    }
    if (!ready) {
        std::printf("SKIPPED: the end-to-end run of %s needs it, Xvfb, openbox, openssl, xmessage "
                    "and for Firefox certutil and dbus-daemon\n",
                    run.name);
        return 77;
    }
    // Only this browser's cases: the others skip, and unless a filter is given they are not
    // even listed.
    g_run = &run;
    if (GTEST_FLAG_GET(filter) == "*")
        GTEST_FLAG_SET(filter, run.firefox ? "*/Firefox:FirefoxEndToEnd.*" : "*/Chromium");
    Desk::instance = new Desk;
    ::testing::AddGlobalTestEnvironment(Desk::instance);
    return RUN_ALL_TESTS();
}
