// How "Open <browser>" and a page reopened after an undo find and start the browser: on the
// X11 desktop's own launcher, with a stand-in browser program.

#include "platform/linux/BrowserLaunchers.h"
#include "platform/linux/x11/X11Workspace.h"

#include "TestFiles.h"
#include "Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");

// A folder with a "chromium" of its own that writes down what its input and output are, and
// says something on both outputs.
class BrowserLaunchersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        oldPath = qgetenv("PATH");
        oldCwd = QDir::currentPath();
        QDir().mkpath(path("bin"));
        QDir().mkpath(path("work"));
        QDir().mkpath(path("root"));
    }
    void TearDown() override {
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCwd);
    }
    QString path(const char* relative) const { return home.filePath(QLatin1String(relative)); }
    QString makeBrowser(const char* folder, const char* name = "chromium") {
        const QString program = path(folder) + QLatin1Char('/') + QLatin1String(name);
        writeFile(program, "#!/bin/sh\n"
                           "fds=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\n"
                           "printf '%s\\n' \"$fds\" > \"$0.fds\"\n"
                           "printf '%s' \"$*\" > \"$0.args\"\n"
                           "echo 'chromium: a line on its output'\n"
                           "echo 'chromium: a line on its errors' >&2\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    X11Workspace desktop() {
        X11WorkspaceOptions o;
        o.displayName = "unused:none";
        o.useBuses = false;
        // No package places: only the search path counts.
        o.rootDir = path("root");
        return X11Workspace(o);
    }

    QTemporaryDir home;
    QByteArray oldPath;
    QString oldCwd;
};

TEST_F(BrowserLaunchersTest, ARelativeFolderOfThePathNeverStartsAProgram) {
    makeBrowser("work");
    makeBrowser("bin");
    QDir::setCurrent(path("work"));
    for (const char* relative : {".", "bin", "./", ""}) {
        SCOPED_TRACE(relative);
        qputenv("PATH", QByteArray(relative) + ":/nonexistent");
        QDir::setCurrent(relative == std::string("bin") ? home.path() : path("work"));
        X11Workspace workspace = desktop();
        EXPECT_FALSE(workspace.isInstalled(kChromium));
        EXPECT_FALSE(workspace.launch(kChromium));
        EXPECT_EQ(findBrowserProgram(kChromium, {}, path("root")), QString());
    }
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(path("work") + QStringLiteral("/chromium.fds")));
    EXPECT_FALSE(QFileInfo::exists(path("bin") + QStringLiteral("/chromium.fds")));

    // An absolute folder after the relative ones still counts.
    qputenv("PATH", QByteArray(".:") + QFile::encodeName(path("bin")));
    QDir::setCurrent(path("work"));
    EXPECT_EQ(findBrowserProgram(kChromium, {}, path("root")),
              path("bin") + QStringLiteral("/chromium"));
}

TEST_F(BrowserLaunchersTest, AStartedBrowserReadsNothingFromUsAndWritesToNoTerminalOfOurs) {
    const QString program = makeBrowser("bin");
    // The stand-in's own commands are in the system's folders.
    qputenv("PATH", QFile::encodeName(path("bin")) + ":/usr/bin:/bin");
    X11Workspace workspace = desktop();
    ASSERT_TRUE(workspace.isInstalled(kChromium));
    struct Start {
        const char* name;
        std::function<bool()> start;
    };
    const Start starts[] = {
        {.name = "Open", .start = [&] { return workspace.launch(kChromium); }},
        {.name = "a page reopened",
         .start =
             [&] {
                 return workspace.openUrl(QUrl(QStringLiteral("https://example.org/")), kChromium);
             }},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        QFile::remove(program + QStringLiteral(".fds"));
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(
            waitFor([&] { return readAll(program + QStringLiteral(".fds")).count('\n') == 3; }));
        EXPECT_EQ(readAll(program + QStringLiteral(".fds")), "/dev/null\n/dev/null\n/dev/null\n");
    }
}

// A page of ours (the help page "Fix…" opens) goes to the desktop's opener, which starts the
// user's browser with its output away from ours too.
TEST_F(BrowserLaunchersTest, TheDesktopsOpenerStartsWithItsOutputAway) {
    const QString opener = makeBrowser("bin", "xdg-open");
    qputenv("PATH", QFile::encodeName(path("bin")) + ":/usr/bin:/bin");
    X11Workspace workspace = desktop();
    ASSERT_TRUE(workspace.openUrl(QUrl(QStringLiteral("https://example.org/help?x=1"))));
    ASSERT_TRUE(waitFor([&] {
        return readAll(opener + QStringLiteral(".fds")).count('\n') == 3 &&
               QFileInfo::exists(opener + QStringLiteral(".args"));
    }));
    QTest::qWait(50);
    EXPECT_EQ(readAll(opener + QStringLiteral(".fds")), "/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_EQ(readAll(opener + QStringLiteral(".args")), "https://example.org/help?x=1");

    // Only from an absolute folder of the path.
    QFile::remove(opener + QStringLiteral(".fds"));
    makeBrowser("work", "xdg-open");
    QDir::setCurrent(path("work"));
    EXPECT_FALSE(
        openWithDesktopOpener(QUrl(QStringLiteral("https://example.org/")), {QStringLiteral(".")}));
}

} // namespace
