// Where the browser window is for the chase in a Wayland session: sway's tree, KWin's
// script's reports, and the guess on a desktop that tells nothing.

#include "guard/ScreenGeometry.h"
#include "platform/linux/wayland/FallbackWindowList.h"
#include "platform/linux/wayland/KWinWindowList.h"
#include "platform/linux/wayland/SwayPanelHints.h"
#include "platform/linux/wayland/SwayWindowList.h"

#include "FakeBrowserFocusReports.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "PrivateBus.h"
#include "Waiting.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");

// Text that does not parse, or whose top level is no object, yields an empty object instead of an
// error, so a typo in the JSON shows up as missing windows.
QJsonObject tree(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A workspace with a tiled terminal and browser, a floating dialog of the browser, a window on
// a workspace no output shows, and sway's scratchpad.
const char* const kTree = R"({"type":"root","nodes":[
  {"type":"output","name":"__i3","nodes":[{"type":"workspace","name":"__i3_scratch","nodes":[],
    "floating_nodes":[{"type":"floating_con","pid":77,"visible":false,
                       "rect":{"x":0,"y":0,"width":500,"height":400}}]}]},
  {"type":"output","name":"HEADLESS-1","nodes":[
    {"type":"workspace","name":"1","nodes":[
      {"type":"con","pid":10,"focused":false,"visible":true,
       "rect":{"x":0,"y":27,"width":640,"height":773}},
      {"type":"con","pid":20,"focused":true,"visible":true,
       "rect":{"x":640,"y":27,"width":640,"height":773}}],
     "floating_nodes":[
      {"type":"floating_con","pid":20,"focused":false,"visible":true,
       "rect":{"x":100,"y":100,"width":300,"height":200}},
      {"type":"floating_con","pid":30,"focused":false,"visible":true,
       "rect":{"x":200,"y":150,"width":300,"height":"wide"}}]},
    {"type":"workspace","name":"2","nodes":[
      {"type":"con","pid":40,"focused":false,"visible":false,
       "rect":{"x":0,"y":0,"width":1280,"height":800}}]}]}]})";

// Of the six windows in the tree, pids 77 and 40 are not visible and drop out. The focused browser
// comes first although it is the last tiled one, then the floating windows in reverse order (30,
// then the dialog of 20), then the tiled terminal, 10.
TEST(SwayWindows, FocusedFirstThenFloatingTopDownThenTiledAndOnlyWhatIsShown) {
    const QList<WindowInfo> windows = SwayWindowList::fromTree(tree(kTree), QPointF(0, 0));
    // Fatal on a mismatch, since the checks below index into the list.
    ASSERT_EQ(windows.size(), 4);
    EXPECT_EQ(windows[0].ownerPid, 20);
    EXPECT_EQ(windows[0].x, 640);
    EXPECT_EQ(windows[0].y, 27);
    EXPECT_EQ(windows[0].width, 640);
    // The later floating window is above the earlier one.
    EXPECT_EQ(windows[1].ownerPid, 30);
    EXPECT_FALSE(windows[1].height) << "a height that is no number is no height";
    EXPECT_EQ(windows[2].ownerPid, 20);
    EXPECT_EQ(windows[2].width, 300);
    EXPECT_EQ(windows[3].ownerPid, 10);
    for (const WindowInfo& w : windows)
        EXPECT_EQ(w.layer, 0);
}

TEST(SwayWindows, RelativeToThePrimaryScreensTopLeft) {
    // A second output left of the primary one: sway's layout starts at the left one.
    const QList<WindowInfo> windows = SwayWindowList::fromTree(tree(kTree), QPointF(1280, 0));
    ASSERT_FALSE(windows.isEmpty());
    // The origin is subtracted from the tree's position: 640 - 1280 puts the window at -640, left
    // of the primary screen. A negative x is a valid place.
    EXPECT_EQ(windows[0].x, 640 - 1280);
    EXPECT_EQ(windows[0].y, 27);
}

// One situation: what the wrapped list returns, which browser says it has the focus, and the frame
// the chase must get for pid 100. An empty expectation means there must be no frame at all.
struct FallbackCase {
    const char* scenario;
    QList<WindowInfo> listed;
    std::optional<FocusedBrowser> reported;
    std::optional<Rect> expectedFrame; // of pid 100, y up
};

TEST(FallbackChaseTarget, TheTopOfTheMainScreenForABrowserNobodyLists) {
    // 1280 by 800 with a 32-point panel at the top; a second screen to its right.
    FakeScreens screens;
    // These rectangles count y upwards, so the panel at the top shows as a usable height of 768
    // instead of a shifted y.
    screens.add(Rect{0, 0, 1280, 800}, Rect{0, 0, 1280, 768});
    screens.add(Rect{1280, 0, 1920, 1080}, Rect{1280, 0, 1920, 1080});
    // Listed windows count y downwards from the top, expected frames upwards from the bottom. The
    // Xwayland window reaches from 60 to 660 below the top of an 800-high screen, so its frame
    // starts at y 800 - 660 = 140. The one 200 wide is passed over for the guess, which is the
    // usable part of the main screen.
    const FallbackCase cases[] = {
        {"a native Wayland browser in front on GNOME",
         {},
         FocusedBrowser{kChromium, 100},
         Rect{0, 0, 1280, 768}},
        {"the browser on Xwayland: its real window",
         {{100, 0, 50, 60, 900, 600}},
         FocusedBrowser{kChromium, 100},
         Rect{50, 800 - 660, 900, 600}},
        {"a browser window too small to chase does not count",
         {{100, 0, 50, 60, 200, 600}},
         FocusedBrowser{kChromium, 100},
         Rect{0, 0, 1280, 768}},
        {"no browser says it has the focus: nothing to guess",
         {{300, 0, 0, 0, 800, 600}},
         std::nullopt,
         std::nullopt},
        {"another browser has the focus: none for this one",
         {},
         FocusedBrowser{kChromium, 200},
         std::nullopt},
    };
    for (const FallbackCase& c : cases) {
        FakeWindowList listed;
        listed.setWindows(c.listed);
        FakeBrowserFocusReports reports;
        reports.report(c.reported);
        // The fallback wraps the plain list and the geometry asks the fallback, so each case runs
        // the whole path from report to frame, including the turn of the y axis.
        FallbackWindowList windows(listed, reports, screens);
        ScreenGeometry geometry(screens, windows);
        EXPECT_EQ(geometry.frontWindowFrame(100), c.expectedFrame) << c.scenario;
    }

    // The main screen is the second one: the guess is there.
    screens.setMain(ScreenInfo{Rect{1280, 0, 1920, 1080}, Rect{1280, 0, 1920, 1080}});
    FakeWindowList none;
    FakeBrowserFocusReports reports;
    reports.report(FocusedBrowser{kChromium, 100});
    FallbackWindowList windows(none, reports, screens);
    ScreenGeometry geometry(screens, windows);
    const auto frame = geometry.frontWindowFrame(100);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (Rect{1280, 0, 1920, 1080}));
    // The chase then runs to the first tab's place at the top of that screen.
    const Point tab =
        ScreenGeometry::tabPoint(Browser::Flavor::chromium, TabInfo{QUrl(), 1, 1}, *frame);
    // With y counted upwards, 20 points below the top edge is 1080 - 20 = 1060. The x is only
    // bounded, to within 400 points of the screen's left edge at 1280.
    EXPECT_EQ(tab.y, 1080 - 20);
    EXPECT_GT(tab.x, 1280);
    EXPECT_LT(tab.x, 1280 + 400);
}

TEST(KWinWindows, ReportsReadFrontToBackRelativeToThePrimaryScreen) {
    // Four entries go in and three come out: the one with pid 0 is dropped, while the one whose x
    // is text stays, with no x. The origin is taken off, so x 700 becomes 600.
    const auto windows = KWinWindowList::fromReport(
        QStringLiteral(R"([{"pid":20,"x":700,"y":40,"width":900,"height":600,"active":true},
                          {"pid":30,"x":0,"y":0,"width":400,"height":300,"above":true},
                          {"pid":0,"x":0,"y":0,"width":10,"height":10},
                          {"pid":40,"x":"a","y":0,"width":800,"height":600}])"),
        QPointF(100, 0));
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 3);
    EXPECT_EQ((*windows)[0].ownerPid, 20);
    EXPECT_EQ((*windows)[0].x, 600);
    EXPECT_EQ((*windows)[0].layer, 0);
    EXPECT_EQ((*windows)[1].layer, 3) << "kept above";
    EXPECT_FALSE((*windows)[2].x);
    // A report that is not a list gives no value at all, which differs from a valid report of no
    // windows.
    EXPECT_FALSE(KWinWindowList::fromReport(QStringLiteral("{}"), QPointF()));
    EXPECT_FALSE(KWinWindowList::fromReport(QStringLiteral("not json"), QPointF()));
}

// KWin's scripting service as the list meets it: it loads a script file, runs it, unloads it.
class FakeKWin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    QString loadedFile;
    QString loadedText;
    QString plugin;
    QStringList unloaded;
public slots:
    // The file is read during the call, so the test can look at what the script said without
    // relying on the file still being there. The returned 7 has to match the object path
    // /Scripting/Script7 registered in the test, because that is where the script is run.
    Q_SCRIPTABLE int loadScript(const QString& file, const QString& name) {
        loadedFile = file;
        plugin = name;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            loadedText = QString::fromUtf8(f.readAll());
        return 7;
    }
    // Names are kept in the order of the calls, which lets the test tell the unload before loading
    // from the one at the end.
    Q_SCRIPTABLE bool unloadScript(const QString& name) {
        unloaded << name;
        return true;
    }
    Q_SCRIPTABLE void start() {}
};

class FakeKWinScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    int runs = 0;
public slots:
    Q_SCRIPTABLE void run() { ++runs; }
};

TEST(KWinWindows, TheScriptReportsToUsAndOnlyKWinIsHeard) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Each connection has a bus name of its own. Only the first one claims KWin's name, so the
    // list can tell its reports from the stranger's by their sender.
    QDBusConnection kwinBus = bus.connect(QStringLiteral("kwin"));
    QDBusConnection program = bus.connect(QStringLiteral("program"));
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    FakeKWin kwin;
    FakeKWinScript script;
    ASSERT_TRUE(kwinBus.registerObject(QStringLiteral("/Scripting"), &kwin,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(kwinBus.registerObject(QStringLiteral("/Scripting/Script7"), &script,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(kwinBus.registerService(QStringLiteral("org.kde.KWin")));
    QThread thread;
    // The list is expected to be running as soon as its constructor returns, with no turn of this
    // thread's event loop in between. The service must therefore answer from another thread.
    kwin.moveToThread(&thread);
    script.moveToThread(&thread);
    thread.start();

    {
        // The list lives in a scope of its own so that its destructor has run before the last
        // checks on the unloaded scripts.
        KWinWindowList list(program, [] { return QPointF(0, 0); });
        ASSERT_TRUE(list.isRunning());
        EXPECT_EQ(script.runs, 1);
        EXPECT_TRUE(kwin.loadedText.contains(program.baseService()))
            << "the script calls our own bus name back";
        EXPECT_TRUE(kwin.loadedText.contains(QLatin1String(KWinWindowList::kObjectPath)));
        // Running does not mean informed: until the first report arrives the list is empty.
        EXPECT_TRUE(list.onScreenWindows().isEmpty());

        // Sends a report the way the script would. It must not block, because the receiving object
        // lives in this same thread and handles the call only once waitFor() lets events run.
        const auto tell = [&](QDBusConnection& from, const QString& json) {
            from.call(QDBusMessage::createMethodCall(
                          program.baseService(), QLatin1String(KWinWindowList::kObjectPath),
                          QStringLiteral("desk.brisko.KWinWindows"), QStringLiteral("windows"))
                          << json,
                      QDBus::NoBlock);
        };
        // Someone else on the bus cannot tell us where windows are.
        tell(stranger, QStringLiteral(R"([{"pid":66,"x":0,"y":0,"width":900,"height":600}])"));
        // A check that nothing happens: the wait is expected to run its full 500 ms with the list
        // still empty.
        EXPECT_FALSE(waitFor([&] { return !list.onScreenWindows().isEmpty(); }, 500));
        tell(kwinBus, QStringLiteral(R"([{"pid":20,"x":10,"y":20,"width":900,"height":600}])"));
        ASSERT_TRUE(waitFor([&] { return !list.onScreenWindows().isEmpty(); }, 5000));
        const QList<WindowInfo> windows = list.onScreenWindows();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows[0].ownerPid, 20);
        EXPECT_EQ(kwin.unloaded.size(), 1) << "a script of an earlier run goes first";
    }
    // Gone with the program's list.
    EXPECT_EQ(kwin.unloaded.size(), 2);
    // The unload at the end must name the plugin that was loaded, or the script would go on
    // running after the program's list is gone.
    EXPECT_EQ(kwin.unloaded.last(), kwin.plugin);
    thread.quit();
    thread.wait();
}

TEST(SwayPanel, CommandsOnTheXWindowsId) {
    const PanelHints hints{.allDesktops = true, .skipTaskbar = true};
    // These rules are written before the window is mapped, so they match on pid and window role.
    // skipTaskbar is set as well, yet it adds nothing to the expected text; allDesktops turns into
    // "sticky enable".
    EXPECT_EQ(
        SwayPanelHints::rulesBeforeMap(4321, hints),
        (QStringList{QStringLiteral("for_window [pid=4321 window_role=\"^brisko-desk-panel$\"] "
                                    "floating enable, border none, sticky enable"),
                     QStringLiteral("no_focus [pid=4321 window_role=\"^brisko-desk-panel$\"]")}));
    // Once mapped, the window is addressed by its X id in decimal. Sticky is switched off
    // explicitly, so a panel that was on all desktops before loses that state.
    EXPECT_EQ(SwayPanelHints::commandsWhileMapped(4194310, PanelHints{.allDesktops = false}),
              QStringLiteral("[id=4194310] floating enable, border none, sticky disable"));
    // The last argument says whether the size goes along. Without it the 192 by 150 is left out;
    // with it the resize stands before the move in the same command. A negative y is passed on
    // unchanged.
    EXPECT_EQ(SwayPanelHints::moveCommand(7, QRect(904, -20, 192, 150), false),
              QStringLiteral("[id=7] move absolute position 904 px -20 px"));
    EXPECT_EQ(SwayPanelHints::moveCommand(7, QRect(904, 20, 192, 150), true),
              QStringLiteral("[id=7] resize set width 192 px height 150 px, move absolute "
                             "position 904 px 20 px"));
    // A rule for the moment of mapping and not a command for now, hence for_window. The
    // rectangle's size plays no part in it.
    EXPECT_EQ(SwayPanelHints::placeOnMap(7, QRect(904, 20, 192, 150)),
              QStringLiteral("for_window [id=7] move absolute position 904 px 20 px"));
}

} // namespace

#include "WindowListsTest.moc"
