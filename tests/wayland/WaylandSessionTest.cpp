// The program's Wayland side in a real headless Wayland session of the test's own (sway,
// mutter or KWin, named on the command line), with Xwayland for our windows and Debian's
// Chromium running natively on Wayland.

#include "WaylandSession.h"
#include "FakeCatRenderer.h"
#include "FakeCatStage.h"
#include "FakeCatWatcher.h"
#include "FakeClock.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "FakeWorkspace.h"
#include "ScriptedRandom.h"
#include "TestChromium.h"
#include "TlsPageServer.h"
#include "XServerSession.h"
#include "app/AppDelegate.h"
#include "app/DeskCat.h"
#include "cat/CatController.h"
#include "cat/view/CatPanel.h"
#include "guard/BrowserScript.h"
#include "guard/DeskCore.h"
#include "guard/DriftWatcher.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "menubar/ToastController.h"
#include "menubar/view/Toast.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "platform/Workspace.h"
#include "platform/linux/IdleSources.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxSession.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/StdRandomSource.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/wayland/FallbackWindowList.h"
#include "platform/linux/wayland/KWinWindowList.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/wayland/SwayPanelHints.h"
#include "platform/linux/wayland/SwayWindowList.h"
#include "platform/linux/x11/X11PanelHints.h"
#include "platform/linux/x11/X11WindowList.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#undef Status

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

WaylandSession* g_session = nullptr;
QString g_root;

QString shotsDir() {
    // Screenshots for a person to look at: BRISKO_SHOTS_DIR when set, else the test's folder.
    const QString dir = qEnvironmentVariable("BRISKO_SHOTS_DIR", g_root + QStringLiteral("/shots"));
    QDir().mkpath(dir);
    return dir;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

WaylandSession::Compositor compositor() {
    return g_session->compositor();
}

// Debian's Chromium, native on Wayland, in a fresh profile, in a process group of its own.
class Chromium {
public:
    explicit Chromium(const QString& name, const QString& address = QStringLiteral("about:blank"),
                      bool withExtension = false)
        : m_withExtension(withExtension) {
        m_profile = g_root + QStringLiteral("/profiles/") + name;
        QDir().mkpath(m_profile);
        if (withExtension) {
            // Our host's description in the profile, as the program writes it in the user's.
            NativeHostManifests::keep(m_profile + QStringLiteral("/NativeMessagingHosts"),
                                      HostManifestKind::allowedOrigins,
                                      QStringLiteral(BRISKO_NATIVE_HOST));
        }
        QProcessEnvironment env = g_session->environment(QProcessEnvironment());
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), g_root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), g_root + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), g_root + QStringLiteral("/home/.cache"));
        // No session bus: the browser must not find (or start) the desktop's.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_env = env;
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(g_root + QStringLiteral("/chromium-") + name +
                                        QStringLiteral(".log"));
        m_process.setStandardErrorFile(g_root + QStringLiteral("/chromium-") + name +
                                       QStringLiteral(".log"));
        m_process.setChildProcessModifier([] { setpgid(0, 0); });
        m_process.start(QStringLiteral("/usr/bin/chromium"), arguments() << address);
    }
    // A second start with the same profile hands the address to the running browser as a
    // new active tab and leaves.
    void open(const QString& address) {
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QProcess::nullDevice());
        second.start(QStringLiteral("/usr/bin/chromium"), arguments() << address);
        second.waitForFinished(15000);
    }
    QStringList arguments() const {
        const bool x11 = compositor() == WaylandSession::Compositor::x11;
        return QStringList{x11 ? QStringLiteral("--ozone-platform=x11")
                               : QStringLiteral("--ozone-platform=wayland")} +
               testChromiumArguments(m_profile, m_withExtension, QSize(1000, 700));
    }
    ~Chromium() {
        const qint64 pid = m_process.processId();
        if (pid > 0) {
            ::kill(-pid_t(pid), SIGTERM);
            if (!m_process.waitForFinished(5000))
                ::kill(-pid_t(pid), SIGKILL);
            m_process.waitForFinished(3000);
            ::kill(-pid_t(pid), SIGKILL);
        }
    }
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    qint64 pid() const { return m_process.processId(); }

private:
    bool m_withExtension = false;
    QString m_profile;
    QProcessEnvironment m_env;
    QProcess m_process;
};

// The pids a window list shows, front to back.
QList<qint64> pidsOf(const WindowList& list) {
    QList<qint64> pids;
    for (const WindowInfo& w : list.onScreenWindows())
        pids << w.ownerPid;
    return pids;
}

unsigned long activeXWindow() {
    Display* display = XOpenDisplay(g_session->xDisplay().toLatin1().constData());
    if (!display)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long window = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        window = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return window;
}

// --- What the factory picks.

TEST(WaylandSession, TheProgramsServicesAreTheOnesThisCompositorOffers) {
    const LinuxSession session = LinuxSession::detect(QProcessEnvironment::systemEnvironment(),
                                                      QDBusConnection::sessionBus());
    EXPECT_TRUE(session.wayland);
    const struct {
        LinuxSession::Compositor detected;
        const char* idle;
    } expected[] = {
        {LinuxSession::Compositor::sway, "org_kde_kwin_idle"},
        {LinuxSession::Compositor::other, "org.gnome.Mutter.IdleMonitor"},
        {LinuxSession::Compositor::kwin, "ext_idle_notifier_v1"},
    };
    const auto& want = expected[int(compositor())];
    EXPECT_EQ(session.compositor, want.detected);

    LinuxPlatform platform;
    const PlatformServices services = platform.services();
    const auto* idle = dynamic_cast<const FirstAnsweringIdleTime*>(services.idle);
    ASSERT_NE(idle, nullptr) << "a Wayland session asks the compositor, not Xwayland";
    ASSERT_NE(idle->chosen(), nullptr) << "no idle source answered";
    EXPECT_EQ(idle->chosen()->name(), QLatin1String(want.idle));
    EXPECT_NE(dynamic_cast<const FallbackWindowList*>(services.windows), nullptr);
    const bool swayPanel = dynamic_cast<const SwayPanelHints*>(services.panelHints) != nullptr;
    EXPECT_EQ(swayPanel, compositor() == WaylandSession::Compositor::sway);
}

// --- The fault: with a native browser in front Xwayland names no window.

TEST(WaylandSession, ANativeBrowserInFrontLeavesXwaylandWithoutAnActiveWindowAndIsListed) {
    Chromium browser(QStringLiteral("listed"));
    ASSERT_GT(browser.pid(), 0);
    std::unique_ptr<SwayIpc> ipc;
    std::unique_ptr<WindowList> list;
    switch (compositor()) {
    case WaylandSession::Compositor::sway:
        ipc = std::make_unique<SwayIpc>(g_session->swaySocket());
        list = std::make_unique<SwayWindowList>(*ipc);
        break;
    case WaylandSession::Compositor::kwin: {
        auto kwin = std::make_unique<KWinWindowList>(QDBusConnection::sessionBus());
        ASSERT_TRUE(kwin->isRunning()) << "KWin did not take our script";
        list = std::move(kwin);
        break;
    }
    case WaylandSession::Compositor::mutter:
    case WaylandSession::Compositor::x11:
        list = std::make_unique<X11WindowList>();
        break;
    }
    // Chromium's first window belongs to its main process.
    const bool mutter = compositor() == WaylandSession::Compositor::mutter;
    const bool listed =
        waitUntil([&] { return pidsOf(*list).contains(browser.pid()); }, mutter ? 8s : 30s);
    if (mutter) {
        EXPECT_FALSE(listed) << "mutter tells no Wayland window's place to other programs";
    } else {
        ASSERT_TRUE(listed) << "the browser's window never showed in the compositor's list";
        const QList<WindowInfo> windows = list->onScreenWindows();
        const auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) {
            return w.ownerPid == browser.pid();
        });
        ASSERT_NE(it, windows.end());
        ASSERT_TRUE(it->width && it->height);
        EXPECT_GT(*it->width, 200);
        EXPECT_GT(*it->height, 150);
    }
    EXPECT_EQ(activeXWindow(), 0u) << "a native window has the focus";
}

// --- Idle: the compositor's word pauses the cat.

TEST(WaylandSession, TheUserAwayByTheCompositorsWordPausesTheCat) {
    LinuxPlatform platform;
    const PlatformServices services = platform.services();
    ASSERT_NE(services.idle, nullptr);
    // A stored away limit of two seconds instead of ninety.
    FakePreferences prefs;
    prefs.seed(QStringLiteral("awayAfter"), 2.0);
    FakeClock clock;
    FakeScheduler scheduler(clock);
    FakeScreens screens;
    screens.add({0, 0, 1280, 800});
    FakeWindowList windows;
    FakeWorkspace workspace;
    DeskSettings settings(prefs);
    DeskStats stats(prefs, clock);
    ScreenGeometry geometry(screens, windows);
    StdRandomSource random;
    auto stage = std::make_unique<FakeCatStage>();
    auto web = std::make_unique<FakeCatRenderer>();
    FakeCatRenderer* renderer = web.get();
    CatController cat({settings, stats, clock, scheduler, random, geometry, screens, workspace,
                       *services.idle, [] { return false; }},
                      std::move(stage), std::move(web));
    // Nobody touches the seat: the compositor says so after its set time, and the cat stops
    // drawing once the limit has passed.
    const bool paused = waitUntil(
        [&] {
            scheduler.advance(0.5);
            return renderer->playingCalls.contains(false);
        },
        15s);
    EXPECT_TRUE(paused) << "the cat kept drawing: idle time "
                        << services.idle->secondsSinceLastInput();
    EXPECT_GT(services.idle->secondsSinceLastInput(), 2.0);
}

// --- The cat's panel above a native browser.

// Reads back where the compositor put our X window, in Xwayland's root coordinates.
QRect xGeometry(unsigned long window) {
    Display* display = XOpenDisplay(g_session->xDisplay().toLatin1().constData());
    if (!display)
        return {};
    int x = 0, y = 0;
    Window child = None;
    XWindowAttributes attributes{};
    QRect rect;
    if (XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        rect = QRect(x, y, attributes.width, attributes.height);
    XCloseDisplay(display);
    return rect;
}

// The window of that process and role below `window`: a window manager that frames its clients
// (KWin's X side) puts them one level or more under the root.
unsigned long windowBelow(Display* display, Window window, qint64 pid, const char* role,
                          int depth) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom roleAtom = XInternAtom(display, "WM_WINDOW_ROLE", False);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        const auto pids = windowLongs(display, children[i], pidAtom, XA_CARDINAL);
        if (!pids.empty() && qint64(pids[0]) == pid) {
            XTextProperty text{};
            if (XGetTextProperty(display, children[i], &text, roleAtom) && text.value) {
                if (qstrcmp(reinterpret_cast<const char*>(text.value), role) == 0)
                    found = children[i];
                XFree(text.value);
            }
        }
        if (!found && depth > 0)
            found = windowBelow(display, children[i], pid, role, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// The X window of the program `pid` whose role is `role`, or none.
unsigned long windowOfProgram(qint64 pid, const char* role) {
    Display* display = XOpenDisplay(g_session->xDisplay().toLatin1().constData());
    if (!display)
        return 0;
    const unsigned long found = windowBelow(display, DefaultRootWindow(display), pid, role, 2);
    XCloseDisplay(display);
    return found;
}

bool isViewable(unsigned long window) {
    Display* display = XOpenDisplay(g_session->xDisplay().toLatin1().constData());
    if (!display)
        return false;
    XWindowAttributes attributes{};
    const bool viewable =
        XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return viewable;
}

// Every place the X server gives one window, as it gives it: a place held for a frame between
// two moves counts as much as the last.
class XPlaces {
public:
    explicit XPlaces(unsigned long window)
        : m_display(XOpenDisplay(g_session->xDisplay().toLatin1().constData())), m_window(window) {
        if (!m_display)
            return;
        XSelectInput(m_display, window, StructureNotifyMask);
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, window, &root, &parent, &children, &count))
            m_framed = parent != root;
        if (children)
            XFree(children);
    }
    ~XPlaces() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XPlaces(const XPlaces&) = delete;
    XPlaces& operator=(const XPlaces&) = delete;

    const QList<QRect>& places() {
        while (m_display && XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != ConfigureNotify || event.xconfigure.window != m_window)
                continue;
            const XConfigureEvent& c = event.xconfigure;
            // A framed window's place is its frame's; read it back, late as that may be.
            m_places.append(m_framed ? xGeometry(m_window) : QRect(c.x, c.y, c.width, c.height));
        }
        return m_places;
    }

private:
    Display* m_display;
    unsigned long m_window;
    bool m_framed = false;
    QList<QRect> m_places;
};

// The real program in the session: its cat walks in from the edge a step a frame and sits at
// home on the ground, and its panel stays there, whatever the compositor made of each step.
TEST(WaylandSession, TheProgramsCatSitsAtHomeOnTheGround) {
    const QString home = g_root + QStringLiteral("/program-home");
    const QString runtime = g_root + QStringLiteral("/program-runtime");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(g_root + QStringLiteral("/program.log"));
    endWithTest(program);
    program.start(QStringLiteral(BRISKO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const int screenHeight = g_session->size().height();
    const auto onGround = [&](const QRect& place) { return place.bottom() > screenHeight * 3 / 4; };
    // Shown and on the ground: a compositor may map a new window elsewhere first.
    unsigned long panel = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = windowOfProgram(program.processId(), kPanelWindowRole);
            return panel && isViewable(panel) && onGround(xGeometry(panel));
        },
        20s))
        << "the program showed no cat on the ground";
    // The walk in is over in a few seconds; then the cat idles at home.
    XPlaces steps(panel);
    waitUntil(
        [&] {
            steps.places();
            return false;
        },
        8s);
    const QRect shown = xGeometry(panel);
    EXPECT_TRUE(onGround(shown)) << "the cat's panel sits at " << shown.x() << "," << shown.y()
                                 << " " << shown.width() << "x" << shown.height()
                                 << ", off the ground of a screen " << screenHeight << " high";
    // A step shown in the middle of the screen is a cat flashing there.
    const QList<QRect>& places = steps.places();
    const auto off = std::find_if_not(places.begin(), places.end(), onGround);
    EXPECT_EQ(off, places.end()) << "on its way home the cat's panel was shown at " << off->x()
                                 << "," << off->y() << ", step " << (off - places.begin()) << " of "
                                 << places.size();
    stopProcess(program);
}

// The undo toast after a close: where it is put, from its first frame, and never with the
// keyboard, which stays with the browser the user was in.
TEST(WaylandSession, TheUndoToastShowsWhereItIsPutWithoutTakingTheFocus) {
    Chromium browser(QStringLiteral("toast"));
    waitUntil([] { return false; }, 3s);
    LinuxPlatform platform;
    const PlatformServices services = platform.services();
    ToastWindowSurface toast({QStringLiteral("Closed a tab"), QStringLiteral("Undo"), [] {}, [] {}},
                             services.panelHints);
    const Size size = toast.fittingSize();
    // Its bottom-left corner 300 points from the left and 200 up.
    toast.showAt(Point{300, 200});
    const unsigned long window = toast.window()->winId();
    const QRect wanted(300, g_session->size().height() - 200 - int(size.height), int(size.width),
                       int(size.height));
    ASSERT_TRUE(waitUntil([&] { return isViewable(window); }, 10s)) << "the toast never showed";
    XPlaces places(window);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(window) == wanted; }, 5s))
        << "the toast sits at " << xGeometry(window).x() << "," << xGeometry(window).y();
    waitUntil([] { return false; }, 1s);
    for (const QRect& place : places.places())
        EXPECT_EQ(place.topLeft(), wanted.topLeft()) << "the toast was shown elsewhere first";
    EXPECT_NE(activeXWindow(), window) << "the toast took the keyboard";
    g_session->screenshot(shotsDir() + QStringLiteral("/toast-") +
                          WaylandSession::nameOf(compositor()) + QStringLiteral(".png"));
}

TEST(WaylandSession, TheCatsPanelSitsAboveTheBrowserWhereItIsPut) {
    Chromium browser(QStringLiteral("panel"));
    // The browser's window first, to show through the panel.
    waitUntil([] { return false; }, 3s);
    LinuxPlatform platform;
    const PlatformServices services = platform.services();
    QtScheduler scheduler;
    CatPanel panel(scheduler, services.workspace, services.panelHints);
    // A red block stands in for the cat in the middle of the panel; the rest is clear.
    auto* cat = new QLabel;
    cat->setStyleSheet(QStringLiteral("background: transparent"));
    auto* body = new QLabel(cat);
    body->setStyleSheet(QStringLiteral("background: red"));
    body->setGeometry(60, 40, 80, 80);
    panel.setCatView(cat);
    const QSize screen = g_session->size();
    // 200 by 160 points, its bottom-left 300 points from the left and 200 up.
    panel.setFrame(Rect{300, 200, 200, 160});
    panel.setLevel(CatLevel::status);
    panel.orderFrontWithoutActivating();
    const unsigned long window = panel.windowHandle()->winId();
    const QRect wanted(300, screen.height() - 200 - 160, 200, 160);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(window) == wanted; }, 10s))
        << "the panel sits at " << xGeometry(window).x() << "," << xGeometry(window).y() << " "
        << xGeometry(window).width() << "x" << xGeometry(window).height();
    // It moves as the cat does.
    panel.setOrigin({500, 300});
    const QRect moved(500, screen.height() - 300 - 160, 200, 160);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(window) == moved; }, 10s))
        << "the panel sits at " << xGeometry(window).x() << "," << xGeometry(window).y();
    EXPECT_NE(activeXWindow(), window) << "the panel took the focus";

    // Drawn once the compositor has it where it is.
    waitUntil([] { return false; }, 1s);
    const QString shot = shotsDir() + QStringLiteral("/panel-") +
                         WaylandSession::nameOf(compositor()) + QStringLiteral(".png");
    if (!g_session->screenshot(shot)) {
        std::printf("no screenshot under %s\n", qPrintable(WaylandSession::nameOf(compositor())));
        return;
    }
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The cat's body is drawn, and around it the browser shows through.
    const QColor onCat = image.pixelColor(moved.x() + 100, moved.y() + 80);
    const QColor clear = image.pixelColor(moved.x() + 10, moved.y() + 150);
    EXPECT_GT(onCat.red(), 200);
    EXPECT_LT(onCat.green(), 60);
    EXPECT_GT(clear.green(), 150) << "the clear part is not see-through";
}

// The part of our X window that takes the mouse, as the X server has it.
QList<QRect> inputShape(unsigned long window) {
    Display* display = XOpenDisplay(g_session->xDisplay().toLatin1().constData());
    QList<QRect> rects;
    if (!display)
        return rects;
    int count = 0, ordering = 0;
    XRectangle* list = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
    for (int i = 0; i < count; ++i)
        rects << QRect(list[i].x, list[i].y, list[i].width, list[i].height);
    if (list)
        XFree(list);
    XCloseDisplay(display);
    return rects;
}

void movePointer(int x, int y) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                  {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    xdotool.waitForFinished(5000);
}

// The X pointer goes stale over the compositor's own windows: the panel keeps taking the mouse
// over the cat, and knows the pointer only while it is over the panel.
TEST(WaylandSession, TheCatsPanelTakesTheMouseOverTheCatAndReadsThePointerFromItsOwnEvents) {
    LinuxPlatform platform;
    QtScheduler scheduler;
    CatPanel panel(scheduler, platform.services().workspace, platform.services().panelHints);
    ASSERT_TRUE(platform.services().panelHints->pointerOnlyOverOwnWindows());
    const QSize screen = g_session->size();
    panel.setFrame(Rect{300, 200, 200, 160});
    panel.setLevel(CatLevel::status);
    panel.orderFrontWithoutActivating();
    const unsigned long window = panel.windowHandle()->winId();
    const QRect qtPanel(300, screen.height() - 360, 200, 160);
    ASSERT_TRUE(waitUntil([&] { return xGeometry(window) == qtPanel; }, 10s));

    // Letting the mouse through, the panel still takes it over the cat (80 by 100 points in
    // its middle).
    panel.setMouseRegion(Rect{360, 230, 80, 100});
    panel.setIgnoresMouse(true);
    EXPECT_TRUE(
        waitUntil([&] { return inputShape(window) == QList<QRect>{QRect(60, 30, 80, 100)}; }, 5s));
    const Point nowhere = panel.mouseLocation();
    EXPECT_LT(nowhere.x, -1e6) << "the pointer over another window is somewhere we do not know";
    Pointer& pointer = *platform.services().pointer;
    EXPECT_FALSE(pointer.position()) << "X's stale pointer taken for the real one";

    // The pointer comes over the cat: the panel hears of it, and knows where it is.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        movePointer(qtPanel.x() + 100, qtPanel.y() + 80);
        EXPECT_TRUE(waitUntil(
            [&] {
                const Point at = panel.mouseLocation();
                return std::abs(at.x - 400) < 2 && std::abs(at.y - 280) < 2;
            },
            5s))
            << "the panel did not hear the pointer come over the cat";
        // Over one of our own windows X knows where it is.
        const auto at = pointer.position();
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->x, 400, 2);
        EXPECT_NEAR(at->y, 280, 2);
    }
    // Taking the mouse, the whole panel does; out on a chase, none of it.
    panel.setIgnoresMouse(false);
    EXPECT_TRUE(
        waitUntil([&] { return inputShape(window) == QList<QRect>{QRect(0, 0, 200, 160)}; }, 5s));
    panel.setMouseRegion(std::nullopt);
    panel.setIgnoresMouse(true);
    EXPECT_TRUE(waitUntil([&] { return inputShape(window).isEmpty(); }, 5s));
}

// --- The guard end to end: the program's own objects in the session, over the factory's
// services, with its cat on Xwayland and the browser native on Wayland.

// Brings the browser's window to the front the way the user would on this desktop.
void focusBrowser(qint64 pid) {
    g_session->focus(pid);
}

// A native Wayland program of the test in front of the browser: a terminal (foot), or where
// foot cannot run (it dies on KWin's virtual output) a dialog (zenity, GTK on Wayland).
class Terminal {
public:
    Terminal() {
        QProcessEnvironment env = g_session->environment(QProcessEnvironment::systemEnvironment());
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("HOME"), g_root + QStringLiteral("/home"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(g_root + QStringLiteral("/terminal.log"));
        m_process.setStandardErrorFile(g_root + QStringLiteral("/terminal.log"));
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("foot")),
                        {QStringLiteral("sleep"), QStringLiteral("600")});
        if (!m_process.waitForFinished(1500))
            return;
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("zenity")),
                        {QStringLiteral("--info"), QStringLiteral("--text=In front")});
    }
    qint64 pid() const { return m_process.processId(); }
    ~Terminal() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool started() { return m_process.waitForStarted(5000); }

private:
    QProcess m_process;
};

// The `chromium` the program finds on the search path: the test's browser with its switches,
// which hands the address on to the one running.
void writeLauncher(const QStringList& switches) {
    QString script = QStringLiteral("#!/bin/sh\nexec /usr/bin/chromium");
    for (QString s : switches)
        script += QStringLiteral(" '") + s.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    script += QStringLiteral(" \"$@\"\n");
    QFile launcher(g_root + QStringLiteral("/bin/chromium"));
    if (launcher.open(QIODevice::WriteOnly)) {
        launcher.write(script.toUtf8());
        launcher.close();
        launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

class GuardDesk : public ::testing::Test {
protected:
    // The active tab as the guard reads it, once the browser has answered.
    std::optional<TabInfo> readChromium() {
        std::optional<std::optional<TabInfo>> got;
        core->script().readActiveTab(*Browser::find(QStringLiteral("org.chromium.Chromium")),
                                     [&](const std::optional<TabInfo>& tab) { got = tab; });
        waitUntil([&] { return got.has_value(); }, 3s);
        return got.value_or(std::nullopt);
    }

    void SetUp() override {
        ASSERT_NE(server.port(), 0) << "no page server";
        platform = std::make_unique<LinuxPlatform>();
        core = std::make_unique<DeskCore>(platform->services());
        platform->startBridge();
        AppDelegate::Services services = AppDelegate::Services::from(*core);
        DeskCore* desk = core.get();
        services.makeCat = [desk] { return makeDeskCat(*desk); };
        delegate = std::make_unique<AppDelegate>(std::move(services));
        toasts = std::make_unique<ToastController>(
            *platform->services().scheduler,
            [this](const ToastContent& content) {
                auto surface = std::make_unique<ToastWindowSurface>(content, nullptr);
                toastWindow = surface->window();
                return surface;
            },
            [](Point) {
                return Rect{0, 0, 1280, 800};
            });
        delegate->showToast = [this](const ClosedTabToast& toast) {
            toasts->show(toast.text, toast.button, toast.undo, toast.anchor);
        };
        delegate->applicationDidFinishLaunching();
        DriftWatcher& watcher = *delegate->watcher();
        watcher.onDrift = [this, chase = watcher.onDrift](const Drift& d) {
            drifts.push_back(d);
            driftAt.push_back(std::chrono::steady_clock::now());
            if (chase)
                chase(d);
        };
        watcher.onClosed = [this, toast = watcher.onClosed](const Drift& d) {
            closed.push_back(d);
            closedAt.push_back(std::chrono::steady_clock::now());
            if (toast)
                toast(d);
        };
        QObject::connect(platform->services().workspace, &Workspace::appActivated,
                         [this](const std::optional<RunningApp>& app) {
                             if (app && app->bundleID == QLatin1String("org.chromium.Chromium"))
                                 frontAt.push_back(std::chrono::steady_clock::now());
                         });
    }
    void TearDown() override {
        browser.reset();
        toasts.reset();
        delegate.reset();
        core.reset();
        platform.reset();
    }

    // The browser with our extension, connected, in front, showing the article.
    void startBrowser(const char* profile) {
        browser = std::make_unique<Chromium>(QString::fromLatin1(profile),
                                             server.url("example.org", "/article"), true);
        writeLauncher(browser->arguments());
        ASSERT_TRUE(waitUntil(
            [&] { return platform->bridge().isConnected(QStringLiteral("org.chromium.Chromium")); },
            30s))
            << "the extension's host never reached the bridge";
        ASSERT_TRUE(waitUntil(
            [&] {
                focusBrowser(browser->pid());
                const auto front = platform->services().workspace->frontmost();
                return front && front->bundleID == QLatin1String("org.chromium.Chromium");
            },
            15s))
            << "the browser never said it has the focus";
    }

    int closedToday() const { return core->stats().closedToday(); }

    double seconds(std::chrono::steady_clock::time_point from,
                   std::chrono::steady_clock::time_point to) const {
        return std::chrono::duration<double>(to - from).count();
    }

    TlsPageServer server{g_root};
    std::unique_ptr<LinuxPlatform> platform;
    std::unique_ptr<DeskCore> core;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ToastController> toasts;
    QPointer<ToastWindow> toastWindow;
    std::unique_ptr<Chromium> browser;
    std::vector<Drift> drifts;
    std::vector<Drift> closed;
    std::vector<std::chrono::steady_clock::time_point> frontAt, driftAt, closedAt;
};

TEST_F(GuardDesk, AShortInFrontIsClosedByTheCatAndCounted) {
    startBrowser("shorts");
    const int before = closedToday();
    const auto opened = std::chrono::steady_clock::now();
    browser->open(server.url("www.youtube.com", "/shorts/wayland-e2e"));
    ASSERT_TRUE(waitUntil([&] { return !drifts.empty(); }, 15s)) << "the guard never saw the Short";
    EXPECT_EQ(drifts[0].ruleName, QStringLiteral("YouTube Shorts"));
    EXPECT_TRUE(drifts[0].window) << "no window to run to";

    // The cat on its way, above the browser: a look for a person.
    waitUntil([] { return false; }, 2s);
    g_session->screenshot(shotsDir() + QStringLiteral("/chase-") +
                          WaylandSession::nameOf(compositor()) + QStringLiteral(".png"));

    ASSERT_TRUE(waitUntil([&] { return !closed.empty(); }, 20s)) << "the Short was not closed";
    EXPECT_EQ(closed[0].ruleName, QStringLiteral("YouTube Shorts"));
    EXPECT_EQ(closedToday(), before + 1);
    std::printf("%s: tab opened to stare %.2f s, to close %.2f s\n",
                qPrintable(WaylandSession::nameOf(compositor())), seconds(opened, driftAt[0]),
                seconds(opened, closedAt[0]));
    // The article is what is left in front, and stays.
    waitUntil([] { return false; }, 3s);
    EXPECT_EQ(closed.size(), 1u);
}

TEST_F(GuardDesk, AFocusPageIsClosedInASessionAndTheToastsUndoBringsItBack) {
    startBrowser("focus");
    core->focus().start(25);
    const QUrl trending(server.url("www.youtube.com", "/feed/trending"));
    browser->open(trending.toString());
    ASSERT_TRUE(waitUntil([&] { return !closed.empty(); }, 30s)) << "the focus page was not closed";
    EXPECT_EQ(closed[0].scope, RuleScope::Focus);
    ASSERT_TRUE(waitUntil([&] { return toasts->isShown() && toastWindow; }, 5s));
    const QString cat = CatBreed::named(core->settings().breed()).name;
    EXPECT_TRUE(toastWindow->message()->text().startsWith(cat + QStringLiteral(" closed ")));
    EXPECT_EQ(toastWindow->actionButton()->text(), QStringLiteral("Oops, I need it"));

    // "Oops, I need it": the page comes back in the browser and stays for the session.
    const size_t driftsBefore = drifts.size();
    QTest::mouseClick(toastWindow->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto tab = readChromium();
            return tab && tab->url == trending;
        },
        15s))
        << "the page did not come back";
    waitUntil([] { return false; }, 4s);
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_EQ(drifts.size(), driftsBefore);
    core->focus().stop(false);
}

TEST_F(GuardDesk, ATerminalInFrontOfTheBrowserStopsTheGuard) {
    if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty())
        GTEST_SKIP() << "foot or zenity is not installed";
    startBrowser("terminal");
    const int before = closedToday();
    // The Short is the browser's active tab, with the guard off for the moment.
    core->settings().setGuardOn(false);
    const QUrl shorts(server.url("www.youtube.com", "/shorts/behind"));
    browser->open(shorts.toString());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto tab = readChromium();
            return tab && tab->url == shorts;
        },
        15s));
    // A terminal comes in front of it; then the guard is on again.
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(waitUntil(
        [&] {
            g_session->focus(terminal.pid());
            return !platform->services().workspace->frontmost();
        },
        15s))
        << "the browser still says it has the focus";
    core->settings().setGuardOn(true);
    waitUntil([] { return false; }, 6s);
    EXPECT_TRUE(drifts.empty()) << "the guard saw a page that is not in front";
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(closedToday(), before);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto which = WaylandSession::compositorNamed(name);
    if (!which) {
        std::printf("usage: %s sway|mutter|kwin|x11 [gtest options]\n", argv[0]);
        return 2;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/chromium"))) {
        std::printf("SKIPPED: Debian's Chromium (/usr/bin/chromium) is not installed\n");
        return 77;
    }
    // On X11 only the guard's runs mean anything: they give the benchmark its figures beside
    // the Wayland ones.
    if (*which == WaylandSession::Compositor::x11 && ::testing::GTEST_FLAG(filter) == "*")
        ::testing::GTEST_FLAG(filter) = "GuardDesk.*";
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/brisko-wayland-XXXXXX"));
    if (!root.isValid())
        return 1;
    g_root = root.path();
    for (const char* sub : {"home", "home/.config", "home/.cache", "runtime", "profiles"})
        QDir(g_root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(g_root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    WaylandSession session;
    const QString whyNot = session.start(*which);
    if (!whyNot.isEmpty()) {
        std::printf("SKIPPED: %s cannot run here: %s\n", qPrintable(name), qPrintable(whyNot));
        return 77;
    }
    g_session = &session;
    // The program's own environment in that session: its folders are the test's.
    const QProcessEnvironment env = session.environment(QProcessEnvironment::systemEnvironment());
    for (const QString& key :
         {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("DISPLAY"),
          QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("XDG_SESSION_TYPE")})
        qputenv(key.toLatin1().constData(), env.value(key).toLocal8Bit());
    if (env.contains(QStringLiteral("SWAYSOCK")))
        qputenv("SWAYSOCK", env.value(QStringLiteral("SWAYSOCK")).toLocal8Bit());
    else
        qunsetenv("SWAYSOCK");
    qputenv("HOME", (g_root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (g_root + QStringLiteral("/home/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (g_root + QStringLiteral("/home/.cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (g_root + QStringLiteral("/home/.local/share")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (g_root + QStringLiteral("/runtime")).toLocal8Bit());
    // The browser the program starts to reopen a page: a launcher on the search path, as on a
    // user's system (written when the test's browser starts).
    const QString bin = g_root + QStringLiteral("/bin");
    QDir().mkpath(bin);
    qputenv("PATH", (bin + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int code = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("brisko-desk-tests"));
        code = RUN_ALL_TESTS();
    }
    g_session = nullptr;
    session.stop();
    return code;
}
