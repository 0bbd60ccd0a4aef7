#include "XServerSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

namespace {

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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.name()));
    env.insert(QStringLiteral("HOME"), home.path());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // No session bus: no StatusNotifierItem host, so Qt embeds the icon in trayer (XEmbed).
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));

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

    QProcess checks;
    endWithTest(checks);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    checks.setProcessEnvironment(env);
    checks.setProcessChannelMode(QProcess::MergedChannels);
    checks.start(program, {QStringLiteral("--gtest_color=no")});
    ASSERT_TRUE(checks.waitForStarted(5000));
    const bool finished = checks.waitForFinished(100000);
    const QString output = QString::fromLocal8Bit(checks.readAll());
    if (!finished)
        stopProcess(checks);
    stopProcess(tray);
    ASSERT_TRUE(finished) << "the X11 checks did not finish:\n" << output.toStdString();
    EXPECT_EQ(checks.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(checks.exitCode(), 0) << output.toStdString();
    const bool everything = !qEnvironmentVariableIsEmpty("BRISKO_MENUBAR_SHOTS");
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (everything || line.contains(QLatin1String("SKIPPED")) ||
            line.contains(QLatin1String("PASSED")))
            std::cout << "  X11: " << line.toStdString() << '\n';
#endif
}

} // namespace
