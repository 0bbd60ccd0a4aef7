// The built program's command line, read before it needs a display: its help, its version
// (the extension's, from the one manifest), and what it says to what it does not know.

#include "InstallTest.h"
#include "TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The user's shell without a desktop: the command line must not need one.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

TEST(CommandLine, VersionIsTheBuildsAndTheExtensionsAlike) {
    const QString version =
        QJsonDocument::fromJson(sourceFile("resources/browser-extension/manifest.json"))
            .object()
            .value(QLatin1String("version"))
            .toString();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(version, QStringLiteral(BRISKO_VERSION));
    for (const char* option : {"--version", "-v"}) {
        const Ran ran =
            run(QStringLiteral(BRISKO_PROGRAM), {QLatin1String(option)}, withoutDisplay());
        EXPECT_EQ(ran.code, 0) << option << ran.err.toStdString();
        EXPECT_EQ(ran.out, QStringLiteral("brisko-desk ") + version + u'\n') << option;
        EXPECT_TRUE(ran.err.isEmpty()) << ran.err.toStdString();
    }
}

TEST(CommandLine, HelpNamesTheOptionsAndWhatTheProgramDoes) {
    for (const char* option : {"--help", "-h"}) {
        const Ran ran =
            run(QStringLiteral(BRISKO_PROGRAM), {QLatin1String(option)}, withoutDisplay());
        EXPECT_EQ(ran.code, 0) << option << ran.err.toStdString();
        EXPECT_TRUE(ran.out.startsWith(QLatin1String("Usage: brisko-desk [options]\n")))
            << ran.out.toStdString();
        for (const char* line : {"-h, --help", "-v, --version", "endless-scroll", "-platform"})
            EXPECT_TRUE(ran.out.contains(QLatin1String(line))) << line;
        // Qt's own options pass, but are not ours to list.
        EXPECT_FALSE(ran.out.contains(QLatin1String("--help-all")));
        EXPECT_FALSE(ran.out.contains(QLatin1String("--platformtheme")));
    }
}

struct Refused {
    const char* scenario;
    QStringList args;
    const char* says;
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.scenario;
}

class CommandLineRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CommandLineRefuses, WhatItDoesNotKnowWithAClearMessageAndNothingStarted) {
    const Ran ran = run(QStringLiteral(BRISKO_PROGRAM), GetParam().args, withoutDisplay());
    EXPECT_EQ(ran.code, 2) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.isEmpty()) << ran.out.toStdString();
    EXPECT_TRUE(
        ran.err.startsWith(QStringLiteral("brisko-desk: ") + QLatin1String(GetParam().says)))
        << ran.err.toStdString();
    EXPECT_TRUE(ran.err.endsWith(QLatin1String("Try 'brisko-desk --help'.\n")))
        << ran.err.toStdString();
    // Not the display's complaint: the command line was refused first.
    EXPECT_FALSE(ran.err.contains(QLatin1String("X11 desktop")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefuses,
    ::testing::Values(
        Refused{
            "UnknownLongOption", {QStringLiteral("--frobnicate")}, "Unknown option 'frobnicate'."},
        Refused{"UnknownShortOption", {QStringLiteral("-x")}, "Unknown option 'x'."},
        Refused{"QtsHelpAll", {QStringLiteral("--help-all")}, "Unknown option 'help-all'."},
        Refused{"AnAddress",
                {QStringLiteral("https://youtube.com/shorts/x")},
                "unexpected argument 'https://youtube.com/shorts/x'"},
        Refused{"AQtOptionWithoutItsValue",
                {QStringLiteral("-platform")},
                "Missing value after '-platform'."}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST(CommandLine, QtsOwnOptionsAndTheEnginesPassToThem) {
    // Only --version ends the run here: the rest would be Qt's and the web engine's.
    for (const QStringList& args :
         {QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                      QStringLiteral("--version")},
          QStringList{QStringLiteral("-style=fusion"), QStringLiteral("-reverse"),
                      QStringLiteral("--version")},
          QStringList{QStringLiteral("--version"), QStringLiteral("--webEngineArgs"),
                      QStringLiteral("--disable-gpu"), QStringLiteral("whatever")}}) {
        const Ran ran = run(QStringLiteral(BRISKO_PROGRAM), args, withoutDisplay());
        EXPECT_EQ(ran.code, 0) << args.join(u' ').toStdString() << ": " << ran.err.toStdString();
        EXPECT_TRUE(ran.out.startsWith(QLatin1String("brisko-desk ")));
    }
    // Without --version the same line starts the program, which then wants its display.
    const Ran ran =
        run(QStringLiteral(BRISKO_PROGRAM), {QStringLiteral("-reverse")}, withoutDisplay());
    EXPECT_EQ(ran.code, 1);
    EXPECT_TRUE(ran.err.contains(QLatin1String("X11 desktop"))) << ran.err.toStdString();
}

} // namespace
