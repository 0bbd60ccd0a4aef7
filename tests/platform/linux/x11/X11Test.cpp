// The X11 workspace, window list and idle time against a real X server: an Xvfb with
// openbox of the test's own, on a display number the server picks itself. The test's
// Qt application stays offscreen; only these classes and the test's own Xlib
// connection talk to that server.

#include "platform/linux/x11/X11WindowList.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XssIdleTime.h"

#include "Waiting.h"
#include "XServerSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace {

// An X server of our own, with a window manager when asked, and one Xlib connection
// for the test's windows. Everything it started ends with it.
class TestDesktop {
public:
    // Runs the full stop even after stopServer(): the display pointer is null by then, so the
    // connection is not closed twice.
    ~TestDesktop() { stop(); }

    // Empty on success, else why not.
    QString start(bool withWindowManager) {
        XServerOptions options;
        options.windowManager = withWindowManager;
        if (QString whyNot = m_session.start(options); !whyNot.isEmpty())
            return whyNot;
        // The name is known only once the session has started, since the server picks its own
        // number. The classes under test connect through it.
        name = m_session.name();
        display = XOpenDisplay(name.constData());
        if (!display)
            return QStringLiteral("cannot connect to the test's Xvfb");
        // Without a window manager nobody would keep the stacking list up to date, so the probing
        // below could never succeed.
        if (!withWindowManager)
            return {};

        // The check window comes before openbox manages windows, and a window mapped in
        // between stays unmanaged: probe until one is taken.
        const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
        // Up to ten tries of one second each. Every try maps a new window, because one that was
        // mapped too early stays unmanaged however long one waits.
        for (int attempt = 0; attempt < 10; ++attempt) {
            const Window probe =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(display, probe);
            // Xlib buffers requests; the sync makes the server process the mapping before the wait
            // begins.
            XSync(display, False);
            const bool managed = waitFor(
                [&] {
                    const auto list = longs(DefaultRootWindow(display), stacking, XA_WINDOW);
                    return std::find(list.begin(), list.end(), probe) != list.end();
                },
                1000);
            // The probe goes away whether or not it was taken, so it does not stay behind among
            // the windows of the tests.
            XDestroyWindow(display, probe);
            XSync(display, False);
            if (managed)
                return {};
        }
        return QStringLiteral("openbox manages no windows");
    }

    void stop() {
        if (display) {
            XCloseDisplay(display);
            display = nullptr;
        }
        m_session.stop();
    }

    // Ends only the server, as when the desktop session goes away. The test's own
    // connection goes first: Xlib would end the process on its broken connection.
    void stopServer() {
        if (display) {
            XCloseDisplay(display);
            display = nullptr;
        }
        m_session.stopServer();
    }

    // False asks the server to create the atom when nobody has used the name yet, so a property
    // can be written before the window manager knows it.
    Atom atom(const char* atomName) const { return XInternAtom(display, atomName, False); }

    std::vector<unsigned long> longs(Window window, Atom property, Atom type) const {
        return windowLongs(display, window, property, type);
    }
    // The first value of a root property, or nothing when the property is missing or empty. That
    // keeps "not set" apart from a property that holds zero.
    std::optional<unsigned long> rootLong(Atom property, Atom type) const {
        const auto values = longs(DefaultRootWindow(display), property, type);
        return values.empty() ? std::nullopt : std::optional(values.front());
    }

    QByteArray name;
    Display* display = nullptr;

private:
    XServerSession m_session;
};

// What a test window should look like. Fields left empty or null are not written to the window at
// all, so a test can leave out a property as well as set it.
struct WindowRequest {
    int x = 100;
    int y = 100;
    int width = 400;
    int height = 300;
    // Left empty, the window has no _NET_WM_PID, which is a different case from one that claims
    // pid 0.
    std::optional<unsigned long> pid;
    const char* instance = "test";
    const char* className = "Test";
    const char* type = nullptr; // an _NET_WM_WINDOW_TYPE_* name
    bool above = false;
    const char* machine = nullptr; // WM_CLIENT_MACHINE
};

class X11Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_desktop = new TestDesktop;
        // A failed start is remembered here and not reported; SetUp() then skips each test with
        // the reason, so a machine without the X programs shows skips and not failures.
        s_whyNot = s_desktop->start(true);
    }
    static void TearDownTestSuite() {
        delete s_desktop;
        s_desktop = nullptr;
    }

    void SetUp() override {
        if (!s_whyNot.isEmpty())
            GTEST_SKIP() << s_whyNot.toStdString();
        ASSERT_TRUE(m_proc.isValid());
    }
    void TearDown() override {
        // TearDown() also runs after SetUp() has skipped the test, and then there may be no
        // connection to work with.
        if (!s_desktop || !s_desktop->display)
            return;
        for (Window window : m_windows)
            XDestroyWindow(x(), window);
        XSync(x(), False);
        // The window manager drops destroyed windows from its list in its own time. Waiting for
        // that keeps this test's windows out of the next one's stacking order.
        waitFor([&] { return stackingHasNone(m_windows); }, 3000);
    }

    Display* x() const { return s_desktop->display; }
    Atom atom(const char* name) const { return s_desktop->atom(name); }

    std::vector<unsigned long> stacking() const {
        return s_desktop->longs(DefaultRootWindow(x()), atom("_NET_CLIENT_LIST_STACKING"),
                                XA_WINDOW);
    }
    // True when none of the given windows is in the stacking list, so also for a test that made no
    // windows.
    bool stackingHasNone(const std::vector<Window>& windows) const {
        const auto list = stacking();
        return std::none_of(windows.begin(), windows.end(), [&](Window w) {
            return std::find(list.begin(), list.end(), w) != list.end();
        });
    }

    // Writes all requested properties before mapping, because the window manager reads them when
    // it takes the window over, and returns after the window has appeared in the stacking list.
    // The window is noted for TearDown() as soon as it exists.
    Window makeWindow(const WindowRequest& req) {
        Display* d = x();
        const Window window =
            XCreateSimpleWindow(d, DefaultRootWindow(d), req.x, req.y, unsigned(req.width),
                                unsigned(req.height), 0, BlackPixel(d, 0), WhitePixel(d, 0));
        m_windows.push_back(window);
        XSizeHints hints{};
        // The US flags present place and size as the user's own wish, which window managers
        // honour; without them the window could be placed elsewhere and the tests on positions
        // would not hold.
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = req.x;
        hints.y = req.y;
        hints.width = req.width;
        hints.height = req.height;
        XSetWMNormalHints(d, window, &hints);
        // XClassHint has non-const pointers for historical reasons of the C interface;
        // XSetClassHint() only reads them.
        XClassHint classHint{const_cast<char*>(req.instance), const_cast<char*>(req.className)};
        XSetClassHint(d, window, &classHint);
        if (req.pid) {
            // For 32-bit properties Xlib expects an array of long, which is 64 bits wide on most
            // Linux systems. A 32-bit integer here would make it read past the value.
            const unsigned long pid = *req.pid;
            XChangeProperty(d, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        if (req.machine) {
            // Text goes over as 8-bit units, counted without the terminating zero.
            XChangeProperty(d, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(req.machine),
                            int(strlen(req.machine)));
        }
        if (req.type) {
            const Atom type = atom(req.type);
            XChangeProperty(d, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
        }
        if (req.above) {
            const Atom above = atom("_NET_WM_STATE_ABOVE");
            // A client may write its state itself only before mapping. On a mapped window the same
            // change has to be requested from the window manager by a message.
            XChangeProperty(d, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&above), 1);
        }
        XMapWindow(d, window);
        XSync(d, False);
        const bool managed = waitFor([&] {
            const auto list = stacking();
            return std::find(list.begin(), list.end(), window) != list.end();
        });
        // An expectation and not an assertion, because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(managed) << "the window manager did not take the window";
        return window;
    }

    // What a pager does to bring a window forward.
    void clientMessage(Window window, const char* message, long first, long second = 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(message);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        XSendEvent(x(), DefaultRootWindow(x()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(x(), False);
    }
    void activate(Window window) {
        // The 2 marks the request as coming from a pager, that is from the user directly, so the
        // window manager has less reason to refuse it than one from an ordinary application.
        clientMessage(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
        const bool active = waitFor(
            [&] { return s_desktop->rootLong(atom("_NET_ACTIVE_WINDOW"), XA_WINDOW) == window; });
        // A fatal failure here leaves only this function; the calling test goes on and reports its
        // own checks.
        ASSERT_TRUE(active) << "openbox did not activate the window";
    }

    // Builds the piece of /proc that names a process's program: for pid 4242 a link "4242/exe" to
    // the target. The target need not exist, since a symbolic link may dangle. A second link for
    // the same pid would fail.
    void linkExecutable(qint64 pid, const QString& target) {
        const QString dir = m_proc.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/exe")));
    }

    // Points the process lookups at the test's own directory, which lets made-up pids such as 4242
    // have a program, and keeps the workspace off the buses of the machine running the test.
    X11WorkspaceOptions workspaceOptions() const {
        X11WorkspaceOptions options;
        options.displayName = s_desktop->name;
        options.procRoot = m_proc.path();
        options.useBuses = false;
        return options;
    }
    X11WindowListOptions listOptions() const {
        X11WindowListOptions options;
        options.displayName = s_desktop->name;
        return options;
    }

    // The pointer leads into the list passed in, so that list must be a variable that outlives it
    // and not a temporary.
    static const WindowInfo* find(const QList<WindowInfo>& list, qint64 pid) {
        for (const WindowInfo& info : list) {
            if (info.ownerPid == pid)
                return &info;
        }
        return nullptr;
    }
    // Lists run front to back, so a smaller index means nearer to the front. The -1 for a missing
    // window would pass as "in front of everything"; check for it before comparing.
    static qsizetype indexOf(const QList<WindowInfo>& list, qint64 pid) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].ownerPid == pid)
                return i;
        }
        return -1;
    }

    static inline TestDesktop* s_desktop = nullptr;
    static inline QString s_whyNot;
    QTemporaryDir m_proc;
    std::vector<Window> m_windows;
};

TEST_F(X11Fixture, FrontmostIsTheActiveWindowsProcessByItsProgram) {
    linkExecutable(4242, QStringLiteral("/usr/lib/chromium/chromium"));
    linkExecutable(4343, QStringLiteral("/usr/bin/gedit"));
    const Window browser = makeWindow(
        {.x = 50, .y = 60, .pid = 4242, .instance = "chromium (profile)", .className = "Chromium"});
    const Window editor =
        makeWindow({.x = 500, .y = 200, .pid = 4343, .instance = "gedit", .className = "Gedit"});
    // This pid has no link in the test's directory, so the workspace has to fall back on the
    // window class.
    const Window unknown =
        makeWindow({.x = 700, .y = 300, .pid = 4444, .className = "Brave-browser"});
    X11Workspace workspace(workspaceOptions());

    // Under load openbox may move the focus once more after the activation: each step
    // waits for its own answer.
    const auto frontmostBecomes = [&](const RunningApp& app) {
        // Holds the last answer polled, even when the wait runs out, so a failed comparison prints
        // what the workspace really said.
        std::optional<RunningApp> seen;
        waitFor([&] { return (seen = workspace.frontmost()) == app; }, 3000);
        return seen;
    };
    activate(browser);
    EXPECT_EQ(frontmostBecomes({4242, QStringLiteral("org.chromium.Chromium")}),
              (RunningApp{4242, QStringLiteral("org.chromium.Chromium")}));
    activate(editor);
    // A program that is no known browser goes by the name of its file, here "gedit" from
    // /usr/bin/gedit.
    EXPECT_EQ(frontmostBecomes({4343, QStringLiteral("gedit")}),
              (RunningApp{4343, QStringLiteral("gedit")}));
    // No program file to read: the window class tells.
    activate(unknown);
    EXPECT_EQ(frontmostBecomes({4444, QStringLiteral("com.brave.Browser")}),
              (RunningApp{4444, QStringLiteral("com.brave.Browser")}));
}

// The guard polls soon after every change of the active window, so leaving a page for
// another window of the browser, or for the bare desktop, is noticed as quickly as
// switching to another application.
TEST_F(X11Fixture, EveryChangeOfTheActiveWindowIsAnnounced) {
    linkExecutable(4242, QStringLiteral("/usr/lib/chromium/chromium"));
    linkExecutable(4343, QStringLiteral("/usr/bin/gedit"));
    const Window browser = makeWindow({.x = 50, .y = 60, .pid = 4242, .className = "Chromium"});
    const Window editor = makeWindow({.x = 500, .y = 200, .pid = 4343, .className = "Gedit"});
    // Shares pid 4343 with the first editor: the switch between them changes the window but not
    // the application, and must be announced all the same.
    const Window secondEditor = makeWindow({.x = 600, .y = 250, .pid = 4343, .className = "Gedit"});
    activate(browser);
    X11Workspace workspace(workspaceOptions());
    // Under load the window manager may announce the browser late: let that settle first.
    ASSERT_TRUE(waitFor(
        [&] {
            return workspace.frontmost() ==
                   RunningApp{4242, QStringLiteral("org.chromium.Chromium")};
        },
        3000));
    // Lets late notices about the browser pass before the spy starts counting; otherwise one of
    // them could be taken for the first step's.
    QTest::qWait(300);
    QSignalSpy activated(&workspace, &Workspace::appActivated);
    // Reads the application out of the newest notice. It needs at least one, so callers check the
    // count first.
    const auto last = [&] { return activated.last().at(0).value<std::optional<RunningApp>>(); };
    const std::optional<RunningApp> gedit = RunningApp{4343, QStringLiteral("gedit")};
    const std::optional<RunningApp> chromium =
        RunningApp{4242, QStringLiteral("org.chromium.Chromium")};
    // Writes the root property directly, past the window manager. That is the way to produce "no
    // window", and to repeat a value that is already there.
    const auto setActiveWindow = [&](Window window) {
        XChangeProperty(x(), DefaultRootWindow(x()), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(x(), False);
    };

    // A window manager may pass through "no window" on the way, so each step waits for its
    // own last notice. activate() runs the event loop itself: it may be in before it returns.
    const struct {
        const char* step;
        Window window;
        std::optional<RunningApp> announced;
    } steps[] = {
        {.step = "another application", .window = editor, .announced = gedit},
        {.step = "another window of the same application",
         .window = secondEditor,
         .announced = gedit},
        {.step = "no window at all", .window = None, .announced = std::nullopt},
        {.step = "back to the browser", .window = browser, .announced = chromium},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        // Counted before the change is made, because activate() may already deliver the notice
        // while it waits.
        const qsizetype before = activated.count();
        if (step.window == None)
            setActiveWindow(None);
        else
            activate(step.window);
        const bool announced =
            waitFor([&] { return activated.count() > before && last() == step.announced; }, 3000);
        EXPECT_TRUE(announced) << activated.count() - before << " notices";
    }

    // The same window written again is no change.
    const qsizetype before = activated.count();
    // The last step left the browser active. The server reports a property write even when the
    // value stays the same, so it is the workspace that has to notice that nothing changed.
    setActiveWindow(browser);
    QTest::qWait(300);
    EXPECT_EQ(activated.count(), before);
}

// A query of ours can read a notice off the socket into Xlib's queue, where the socket
// no longer wakes anyone; it must still be announced without the loop ever sleeping.
// A desktop of its own without a window manager, so nothing else moves the active window.
TEST_F(X11Fixture, ANoticeReadByAQueryIsStillAnnounced) {
    TestDesktop bare;
    if (const QString whyNot = bare.start(false); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    Display* d = bare.display;
    linkExecutable(4343, QStringLiteral("/usr/bin/gedit"));
    // Never mapped: it only has to exist and carry a pid, since the test itself will name it as
    // the active window.
    const Window editor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    const unsigned long pid = 4343;
    XChangeProperty(d, editor, bare.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(d, False);
    X11WorkspaceOptions options = workspaceOptions();
    // Only the server is exchanged; the process directory stays the fixture's, where the link for
    // 4343 was just made.
    options.displayName = bare.name;
    X11Workspace workspace(options);
    QSignalSpy activated(&workspace, &Workspace::appActivated);

    XChangeProperty(d, DefaultRootWindow(d), bare.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&editor), 1);
    // After this sync the server has handled the change and sent its notice to the workspace's
    // connection, ahead of the reply to whatever the workspace asks next.
    XSync(d, False);
    // The notice is on its way before the reply to this query.
    const std::optional<RunningApp> gedit = RunningApp{4343, QStringLiteral("gedit")};
    // Waiting for this reply reads the earlier notice off the socket along with it. From then on
    // the notice sits in Xlib's queue and the socket has nothing left to signal.
    EXPECT_EQ(workspace.frontmost(), gedit);
    QDeadlineTimer deadline(2000);
    // processEvents() returns when nothing is pending instead of sleeping until something arrives,
    // so the announcement has to come from work the workspace has already queued. The deadline
    // ends the loop after two seconds if it does not.
    while (activated.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    // Exactly one: neither lost in the queue nor announced twice, once by the query and once by
    // the loop.
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().at(0).value<std::optional<RunningApp>>(), gedit);
}

TEST_F(X11Fixture, WindowListRunsFrontToBackWithLayersAndFrames) {
    const Window back = makeWindow({.x = 100, .y = 120, .width = 400, .height = 300, .pid = 10});
    const Window front = makeWindow({.x = 300, .y = 200, .width = 500, .height = 350, .pid = 11});
    makeWindow({.x = 0,
                .y = 760,
                .width = 1280,
                .height = 40,
                .pid = 12,
                .type = "_NET_WM_WINDOW_TYPE_DOCK"});
    makeWindow({.x = 600, .y = 50, .width = 300, .height = 200, .pid = 13, .above = true});
    makeWindow({.x = 700,
                .y = 400,
                .width = 300,
                .height = 200,
                .pid = 14,
                .type = "_NET_WM_WINDOW_TYPE_UTILITY"});
    makeWindow({.x = 50, .y = 50, .width = 300, .height = 300}); // no _NET_WM_PID
    makeWindow(
        {.x = 60, .y = 60, .width = 300, .height = 300, .pid = 16, .machine = "elsewhere.invalid"});
    const Window minimised = makeWindow({.x = 70, .y = 70, .pid = 17});
    const Window elsewhere = makeWindow({.x = 80, .y = 80, .pid = 18});
    // Activated in this order so that the second ends up above the first; the order of creation
    // alone would not prove that the list follows the stacking.
    activate(back);
    activate(front);
    XIconifyWindow(x(), minimised, DefaultScreen(x()));
    // Desktops are counted from zero, so 1 is the second one. The 2 again names a pager as the
    // sender.
    clientMessage(elsewhere, "_NET_WM_DESKTOP", 1, 2);
    // Both requests are carried out by the window manager later on. Reading the list before its
    // properties show the result could still find the two windows on screen.
    ASSERT_TRUE(waitFor([&] {
        const auto states = s_desktop->longs(minimised, atom("_NET_WM_STATE"), XA_ATOM);
        const auto desktop = s_desktop->longs(elsewhere, atom("_NET_WM_DESKTOP"), XA_CARDINAL);
        return std::count(states.begin(), states.end(), atom("_NET_WM_STATE_HIDDEN")) == 1 &&
               !desktop.empty() && desktop.front() == 1;
    }));

    const QList<WindowInfo> list = X11WindowList(listOptions()).onScreenWindows();

    // Both must be present before their places are compared: a missing window has index -1 and
    // would count as the frontmost.
    ASSERT_NE(indexOf(list, 11), -1);
    ASSERT_NE(indexOf(list, 10), -1);
    EXPECT_LT(indexOf(list, 11), indexOf(list, 10)) << "the active window is in front";
    EXPECT_EQ(find(list, 10)->layer, 0);
    EXPECT_EQ(find(list, 11)->layer, 0);
    ASSERT_NE(find(list, 12), nullptr);
    EXPECT_NE(find(list, 12)->layer, 0) << "a dock";
    ASSERT_NE(find(list, 13), nullptr);
    EXPECT_NE(find(list, 13)->layer, 0) << "kept above";
    // This window was never activated, yet it must come before the active one, because windows
    // kept above form a layer over the ordinary ones.
    EXPECT_LT(indexOf(list, 13), indexOf(list, 11)) << "kept above the active window";
    ASSERT_NE(find(list, 14), nullptr);
    EXPECT_NE(find(list, 14)->layer, 0) << "a utility window";
    EXPECT_EQ(find(list, 16), nullptr) << "a process on another machine";
    EXPECT_EQ(find(list, 17), nullptr) << "minimised";
    EXPECT_EQ(find(list, 18), nullptr) << "on another desktop";
    // The window without a pid must be left out, not listed under pid 0.
    for (const WindowInfo& info : list)
        EXPECT_NE(info.ownerPid, 0);

    // The frame: the client area plus the decorations the window manager reports.
    const auto extents = s_desktop->longs(back, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_GT(extents[2], 0u) << "openbox gives a title bar";
    int clientX = 0;
    int clientY = 0;
    Window child = None;
    // The window manager puts the window inside a frame of its own, so the window's own position
    // is relative to that frame. Translating its corner to the root gives the place on screen.
    XTranslateCoordinates(x(), back, DefaultRootWindow(x()), 0, 0, &clientX, &clientY, &child);
    const WindowInfo& info = *find(list, 10);
    EXPECT_EQ(info.x, double(clientX) - double(extents[0]));
    EXPECT_EQ(info.y, double(clientY) - double(extents[2]));
    // Width takes left and right, height top and bottom. With extents of 1, 1, 20 and 5, for
    // example, the 400 by 300 window would be listed as 402 by 325.
    EXPECT_EQ(info.width, 400.0 + double(extents[0] + extents[1]));
    EXPECT_EQ(info.height, 300.0 + double(extents[2] + extents[3]));
}

TEST_F(X11Fixture, FramesAreInPointsFromThePrimaryScreensTopLeft) {
    makeWindow({.x = 200, .y = 100, .width = 400, .height = 300, .pid = 21});
    X11WindowListOptions options = listOptions();
    // Openbox maps its frame a little after it takes the window.
    QList<WindowInfo> pixels;
    // The result is assigned to the outer variable before the search, so the list that finally
    // held the window is kept for the comparison below.
    waitFor([&] { return find(pixels = X11WindowList(options).onScreenWindows(), 21); }, 3000);
    // The origin is in pixels and comes off before the division. Leaving the decorations aside, x
    // 200 becomes (200 - 100) / 2 = 50 and y 100 becomes (100 - 40) / 2 = 30, while the 400 by 300
    // size is simply halved.
    options.primaryOrigin = [] { return QPointF(100, 40); };
    options.pixelRatio = [] { return 2.0; };
    const QList<WindowInfo> points = X11WindowList(options).onScreenWindows();
    const WindowInfo* a = find(pixels, 21);
    const WindowInfo* b = find(points, 21);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*b->x, (*a->x - 100) / 2);
    EXPECT_EQ(*b->y, (*a->y - 40) / 2);
    EXPECT_EQ(*b->width, *a->width / 2);
    EXPECT_EQ(*b->height, *a->height / 2);
}

TEST_F(X11Fixture, VanishedWindowsAreSkippedWithoutAnError) {
    linkExecutable(4242, QStringLiteral("/usr/lib/chromium/chromium"));
    const Window kept = makeWindow({.x = 100, .y = 100, .pid = 4242, .className = "Chromium"});
    activate(kept);
    // Created and destroyed at once, which yields an id that was real but names nothing now.
    // Asking about it makes the server answer with an error, and Xlib's default handler would end
    // the process on that.
    const Window gone = XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x(), gone);
    XSync(x(), False);
    X11Workspace workspace(workspaceOptions());
    X11WindowList windows(listOptions());

    // Both lists name a window that no longer exists, as they can for a moment.
    XChangeProperty(x(), DefaultRootWindow(x()), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&gone), 1);
    // The stacking list runs from bottom to top, so the vanished window is the topmost and is met
    // before the one that must still be found.
    const Window stackingList[] = {kept, gone};
    XChangeProperty(x(), DefaultRootWindow(x()), atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(stackingList), 2);
    XSync(x(), False);

    EXPECT_EQ(workspace.frontmost(), std::nullopt);
    const QList<WindowInfo> list = windows.onScreenWindows();
    // The vanished window costs its own entry and nothing else: the kept one is listed as if it
    // were alone.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].ownerPid, 4242);
    // Still answering after the errors.
    XChangeProperty(x(), DefaultRootWindow(x()), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&kept), 1);
    XSync(x(), False);
    EXPECT_EQ(workspace.frontmost(), (RunningApp{4242, QStringLiteral("org.chromium.Chromium")}));
}

TEST_F(X11Fixture, IdleTimeCountsFromTheLastRealInput) {
    XssIdleTime idle(s_desktop->name);
    ASSERT_TRUE(idle.isAvailable());
    QTest::qWait(300);
    const double before = idle.secondsSinceLastInput();
    // Slightly less than the 300 ms waited, to leave room for coarse timers. The value is also the
    // mark that the fresh input must get below.
    EXPECT_GE(before, 0.25);
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // What could be checked without input has been checked by now; only the second half depends on
    // the tool.
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed to fake input";
    QProcess input;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Aims the tool at the test's server. With the inherited DISPLAY it would move the pointer of
    // the session the test runs in.
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s_desktop->name));
    input.setProcessEnvironment(env);
    // Two different places, so the pointer really moves even if it already stood on the first.
    input.start(xdotool,
                {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"),
                 QStringLiteral("mousemove"), QStringLiteral("310"), QStringLiteral("310")});
    ASSERT_TRUE(input.waitForFinished(5000));
    EXPECT_LT(idle.secondsSinceLastInput(), before);
}

TEST(X11WithoutServer, NoDisplayMeansNoFrontmostNoWindowsAndNoIdleTime) {
    X11WorkspaceOptions options;
    // A display number on which no server is expected. Each class must survive the failed
    // connection and answer with nothing, which for the idle time is 0.0: the user counts as
    // present, not as away.
    options.displayName = ":4242424";
    options.useBuses = false;
    X11Workspace workspace(options);
    EXPECT_EQ(workspace.frontmost(), std::nullopt);
    X11WindowListOptions listOptions;
    listOptions.displayName = ":4242424";
    EXPECT_TRUE(X11WindowList(listOptions).onScreenWindows().isEmpty());
    XssIdleTime idle(":4242424");
    EXPECT_FALSE(idle.isAvailable());
    EXPECT_EQ(idle.secondsSinceLastInput(), 0.0);
}

TEST(X11WithoutServer, AServerThatGoesAwayLeavesEveryoneAnsweringNothing) {
    TestDesktop desktop;
    // None of the queries here needs managed windows, so the start does without a window manager
    // and the probing.
    const QString whyNot = desktop.start(false);
    if (!whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    X11WorkspaceOptions options;
    options.displayName = desktop.name;
    options.useBuses = false;
    X11Workspace workspace(options);
    X11WindowListOptions listOptions;
    listOptions.displayName = desktop.name;
    X11WindowList windows(listOptions);
    XssIdleTime idle(desktop.name);
    // Proves that there was a live connection before the server goes, so the zero at the end comes
    // from the loss and not from a failed start.
    ASSERT_TRUE(idle.isAvailable());

    desktop.stopServer();
    // The workspace's socket sees the end first; then every kind of query.
    QTest::qWait(200);
    // The wait above ran the event loop, so the workspace could learn of the closed socket from
    // there. The window list and the idle time may learn of it only from their own query, and a
    // broken connection would by default end the process.
    EXPECT_EQ(workspace.frontmost(), std::nullopt);
    EXPECT_TRUE(windows.onScreenWindows().isEmpty());
    EXPECT_EQ(idle.secondsSinceLastInput(), 0.0);
    // Asked once more after the others have met the broken connection: the workspace has to keep
    // answering, not just get through the first time.
    EXPECT_EQ(workspace.frontmost(), std::nullopt);
}

} // namespace
