// The popover at a bottom tray on desks the other tray runs do not build: lxqt-panel along the
// bottom with its StatusNotifierItem host on a session bus of the test's own, and trayer at
// the bottom of the second of two screens side by side. Each desk gets an Xvfb of its own, and
// test_menubar_desk_checks runs on it.
#include "ChecksRun.h"
#include "Waiting.h"
#include "XServerSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// A desk being built: its server, the helpers on it, and the environment of its programs.
class Desk {
public:
    ~Desk() {
        for (auto it = m_helpers.rbegin(); it != m_helpers.rend(); ++it)
            stopProcess(**it);
    }

    QString startServer() {
        if (!home.isValid())
            return QStringLiteral("no temporary folder");
        options.home = home.path();
        if (const QString whyNot = server.start(options); !whyNot.isEmpty())
            return whyNot;
        env = desktopEnvironment(server, home.path());
        // This program's own Qt runs offscreen; the panel's and the checks' on the desk.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return {};
    }

    // A helper on the desk, its output sent away; false when it does not start.
    bool start(const QString& program, const QStringList& args) {
        auto& process = *m_helpers.emplace_back(std::make_unique<QProcess>());
        endWithTest(process);
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, args);
        return process.waitForStarted(5000);
    }

    QTemporaryDir home;
    XServerOptions options;
    XServerSession server;
    QProcessEnvironment env;

private:
    std::vector<std::unique_ptr<QProcess>> m_helpers;
};

// One screen 2560 wide shown as two monitors side by side (RandR's monitors, which Qt makes
// its screens from). A window manager's connection (openbox's) keeps the server from
// resetting, which would drop the monitors.
QString twoMonitors(Desk& desk) {
    desk.options.serverArguments = {"-screen", "0", "2560x800x24"};
    if (const QString whyNot = desk.startServer(); !whyNot.isEmpty())
        return whyNot;
    for (const QStringList& monitor :
         {QStringList{"--setmonitor", "left", "1280/339x800/212+0+0", "screen"},
          QStringList{"--setmonitor", "right", "1280/339x800/212+1280+0", "none"}}) {
        QProcess xrandr;
        xrandr.setProcessEnvironment(desk.env);
        xrandr.setProcessChannelMode(QProcess::MergedChannels);
        xrandr.start(QStringLiteral("xrandr"), monitor);
        if (!xrandr.waitForFinished(10000) || xrandr.exitCode() != 0)
            return QStringLiteral("xrandr did not make the monitors: ") +
                   QString::fromLocal8Bit(xrandr.readAll());
    }
    return {};
}

// lxqt-panel along the bottom with only its status notifier in it, from a configuration of
// the test's own, on a session bus of the test's own, on a desk whose server runs.
QString lxqtPanelAtTheBottomOf(Desk& desk) {
    constexpr int kPanelHeight = 32;
    const QString config = desk.home.filePath(QStringLiteral(".config"));
    if (!QDir().mkpath(config + QStringLiteral("/lxqt")))
        return QStringLiteral("no configuration folder");
    QFile panel(config + QStringLiteral("/lxqt/panel.conf"));
    if (!panel.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the panel's configuration");
    panel.write(QStringLiteral(R"([General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
desktop=0
panelSize=%1
iconSize=22
lineCount=1
width=100
width-percent=true
hidable=false

[statusnotifier]
alignment=Right
type=statusnotifier
)")
                    .arg(kPanelHeight)
                    .toUtf8());
    panel.close();

    desk.env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    desk.env.insert(QStringLiteral("XDG_CACHE_HOME"), desk.home.filePath(QStringLiteral(".cache")));
    desk.env.remove(QStringLiteral("SESSION_MANAGER"));
    const QString socket =
        desk.env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/bus");
    desk.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                    QStringLiteral("unix:path=") + socket);
    if (!desk.start(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}))
        return QStringLiteral("dbus-daemon did not start");
    if (!waitFor([&] { return QFile::exists(socket); }, 10000))
        return QStringLiteral("no session bus");
    desk.env.insert(QStringLiteral("BRISKO_PANEL_HEIGHT"), QString::number(kPanelHeight));
    return {};
}

QString startLxqtPanel(Desk& desk) {
    if (!desk.start(QStringLiteral("lxqt-panel"), {}))
        return QStringLiteral("lxqt-panel did not start");
    return {};
}

QString lxqtPanelAtTheBottom(Desk& desk) {
    if (const QString whyNot = desk.startServer(); !whyNot.isEmpty())
        return whyNot;
    if (const QString whyNot = lxqtPanelAtTheBottomOf(desk); !whyNot.isEmpty())
        return whyNot;
    return startLxqtPanel(desk);
}

// Two screens and a panel that starts after the program, as when it restarts: Qt may count each
// screen usable whole there, and the panel's strip must stay clear all the same.
QString lxqtPanelOnTwoMonitors(Desk& desk) {
    if (const QString whyNot = twoMonitors(desk); !whyNot.isEmpty())
        return whyNot;
    return lxqtPanelAtTheBottomOf(desk);
}

// trayer at the bottom right of the second monitor, reserving its strip.
QString trayerOnTheSecondScreen(Desk& desk) {
    if (const QString whyNot = twoMonitors(desk); !whyNot.isEmpty())
        return whyNot;
    // No session bus: no StatusNotifierItem host, so Qt embeds the icon in trayer (XEmbed).
    desk.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    if (!desk.start(QStringLiteral("trayer"),
                    {"--edge", "bottom", "--align", "right", "--monitor", "1", "--widthtype",
                     "pixel", "--width", "120", "--heighttype", "pixel", "--height", "26",
                     "--SetDockType", "true", "--SetPartialStrut", "true"}))
        return QStringLiteral("trayer did not start");
    return {};
}

struct DeskCase {
    const char* name;
    std::vector<const char*> tools;
    std::function<QString(Desk&)> build;
    // What starts once the checks run, if anything.
    std::function<QString(Desk&)> late = {};
};

void PrintTo(const DeskCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<DeskCase> desks() {
    return {
        {"lxqt-bottom", {"lxqt-panel", "dbus-daemon", "xdotool", "import"}, lxqtPanelAtTheBottom},
        {"second-screen", {"trayer", "xrandr", "xdotool", "import"}, trayerOnTheSecondScreen},
        {"lxqt-two-monitors",
         {"lxqt-panel", "dbus-daemon", "xrandr", "xdotool", "import"},
         lxqtPanelOnTwoMonitors,
         startLxqtPanel},
    };
}

class BottomTrayDesks : public ::testing::TestWithParam<DeskCase> {};

TEST_P(BottomTrayDesks, ThePopoverOpensAboveTheIconWithinItsScreenAndStaysThereAsItGrows) {
#ifndef BRISKO_MENUBAR_DESK_CHECKS
    GTEST_SKIP() << "the desk checks program is not built";
#else
    const QString program = QStringLiteral(BRISKO_MENUBAR_DESK_CHECKS);
    if (!QFile::exists(program))
        GTEST_SKIP() << "the desk checks program is missing";
    const DeskCase& c = GetParam();
    Desk desk;
    if (const QString missing = XServerSession::missingProgram(desk.options); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    for (const char* tool : c.tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString whyNot = c.build(desk);
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    QProcessEnvironment env = desk.env;
    env.insert(QStringLiteral("BRISKO_DESK"), QString::fromLatin1(c.name));
    const ChecksRun run =
        runChecks(program, {QStringLiteral("--gtest_color=no")}, env, 60000, [&]() -> QString {
            if (!c.late)
                return {};
            // Once the checks' Qt has looked at the screens.
            QThread::msleep(1500);
            return c.late(desk);
        });
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    ASSERT_TRUE(run.finished) << "the checks did not finish:\n" << run.output.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QLatin1String("[  SKIPPED ]"))) << run.output.toStdString();
#endif
}

INSTANTIATE_TEST_SUITE_P(, BottomTrayDesks, ::testing::ValuesIn(desks()),
                         [](const ::testing::TestParamInfo<DeskCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
