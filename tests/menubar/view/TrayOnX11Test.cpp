#include "ChecksRun.h"
#include "Waiting.h"
#include "XServerSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

// Runs a checks program of ours under `env` and reports its outcome as this test's;
// `beforeReport` stops the helpers once the checks are over.
void reportChecks(const QString& program, QProcessEnvironment env, int limitMs,
                  const std::function<void()>& beforeReport) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const ChecksRun run = runChecks(program, {QStringLiteral("--gtest_color=no")}, env, limitMs);
    beforeReport();
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the X11 checks did not finish:\n" << run.output.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
    run.print(!qEnvironmentVariableIsEmpty("BRISKO_MENUBAR_SHOTS"));
}

TEST(MenuBarOnX11, TrayPopoverMenuAndToastOnARealDesktop) {
#ifndef BRISKO_MENUBAR_X11
    GTEST_SKIP() << "the X11 menu bar program is not built";
#else
    const QString program = QStringLiteral(BRISKO_MENUBAR_X11);
    if (!QFile::exists(program))
        GTEST_SKIP() << "the X11 menu bar program is missing";
    XServerOptions options;
    if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    for (const char* tool : {"xdotool", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    options.home = home.path();
    XServerSession desktop;
    const QString whyNot = desktop.start(options);
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    QProcessEnvironment env = desktopEnvironment(desktop, home.path());
    // No session bus: no StatusNotifierItem host, so Qt embeds the icon in trayer (XEmbed).
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));

    // An XEmbed tray across the top of the screen.
    QProcess tray;
    endWithTest(tray);
    tray.setProcessEnvironment(env);
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.setStandardErrorFile(QProcess::nullDevice());
    tray.start(QStringLiteral("trayer"),
               {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                "--heighttype", "pixel", "--height", "26", "--SetDockType", "true"});
    ASSERT_TRUE(tray.waitForStarted(5000));
    // The checks stop this tray and start one of their own, as a panel restart does.
    env.insert(QStringLiteral("BRISKO_TRAYER_PID"), QString::number(tray.processId()));

    reportChecks(program, env, 100000, [&] { stopProcess(tray); });
#endif
}

// A panel with a StatusNotifierItem host (xfce4-panel's status tray) on a session bus of
// the test's own: the item registers with the panel's watcher and the panel's click opens
// the popover.
TEST(MenuBarOnX11, StatusNotifierItemUnderAPanelOnAPrivateSessionBus) {
#ifndef BRISKO_MENUBAR_SNI
    GTEST_SKIP() << "the StatusNotifierItem program is not built";
#else
    const QString program = QStringLiteral(BRISKO_MENUBAR_SNI);
    if (!QFile::exists(program))
        GTEST_SKIP() << "the StatusNotifierItem program is missing";
    XServerOptions options;
    if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    for (const char* tool : {"xdotool", "xfce4-panel", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // One dark panel across the top with only the status tray in it, as xfce's default panel
    // is dark; without a stored panel the first start asks the user how to set it up.
    const QString channels =
        home.filePath(QStringLiteral(".config/xfce4/xfconf/xfce-perchannel-xml"));
    ASSERT_TRUE(QDir().mkpath(channels));
    constexpr int kPanelHeight = 28;
    QFile panel(channels + QStringLiteral("/xfce4-panel.xml"));
    ASSERT_TRUE(panel.open(QIODevice::WriteOnly));
    panel.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="%1"/>
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="0.176"/><value type="double" value="0.176"/>
        <value type="double" value="0.176"/><value type="double" value="1"/>
      </property>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)")
                    .arg(kPanelHeight)
                    .toUtf8());
    panel.close();

    options.home = home.path();
    XServerSession desktop;
    const QString whyNot = desktop.start(options);
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    QProcessEnvironment env = desktopEnvironment(desktop, home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    const QString socket = env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/bus");
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);

    // The bus first: what it starts on demand (the panel's settings store) gets its
    // environment.
    QProcess bus;
    endWithTest(bus);
    bus.setProcessEnvironment(env);
    bus.setStandardOutputFile(QProcess::nullDevice());
    bus.setStandardErrorFile(QProcess::nullDevice());
    bus.start(QStringLiteral("dbus-daemon"),
              {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, 10000)) << "no session bus";

    QProcess host;
    endWithTest(host);
    host.setProcessEnvironment(env);
    host.setStandardOutputFile(QProcess::nullDevice());
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")});
    ASSERT_TRUE(host.waitForStarted(5000));

    env.insert(QStringLiteral("BRISKO_PANEL_HEIGHT"), QString::number(kPanelHeight));
    reportChecks(program, env, 60000, [&] {
        stopProcess(host);
        stopProcess(bus);
    });
#endif
}

} // namespace
