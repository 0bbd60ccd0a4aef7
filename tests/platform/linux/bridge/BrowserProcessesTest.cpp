// Browsers by program file, and which of them run, from a /proc of the test's own.

#include "platform/linux/bridge/BrowserProcesses.h"
#include "BundleIDs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(BrowserExecutables, MapsThePackagesProgramFiles) {
    struct Case {
        const char* path;
        const char* bundleID = nullptr; // none: no browser of ours
    };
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
        {.path = "/usr/bin/chromium"}, // Debian's launcher script, never the browser itself
        {.path = "/snap/chromium/2890/extra/usr/lib/chromium-browser/chrome"},
        {.path = "/opt/google/chrome/chrome_crashpad_handler"},
        {.path = "/tmp/opt/google/chrome/chrome"},
        {.path = "/usr/bin/python3"},
        {.path = ""},
    };
    for (const Case& c : cases) {
        const auto found = bundleIDForExecutable(QString::fromLatin1(c.path));
        if (c.bundleID)
            EXPECT_EQ(found.value_or(QString()), QLatin1String(c.bundleID)) << c.path;
        else
            EXPECT_FALSE(found) << c.path;
    }
    EXPECT_FALSE(isBridgedBundleID(QStringLiteral("com.apple.Safari")));
    EXPECT_FALSE(isBridgedBundleID(QStringLiteral("company.thebrowser.Browser")));
    EXPECT_EQ(bridgedBundleIDs().size(), 8);
}

class ProcBrowserProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        writeFile(QStringLiteral("uptime"), "1000.50 9000.00\n");
    }
    void writeFile(const QString& name, const QByteArray& text) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A process whose program file is `exe`, started `startTicks` clock ticks after boot.
    void addProcess(int pid, const QByteArray& exe, qulonglong startTicks) {
        const QString dir = QString::number(pid);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(dir));
        ASSERT_EQ(symlink(exe.constData(),
                          QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/exe")))),
                  0);
        // The command name may hold spaces and parentheses.
        QByteArray stat = QByteArray::number(pid) + " (Web (Content)) S";
        for (int field = 4; field <= 21; ++field)
            stat += " 0";
        stat += ' ' + QByteArray::number(startTicks) + " 0 0\n";
        writeFile(dir + QStringLiteral("/stat"), stat);
    }
    QTemporaryDir m_dir;
};

TEST_F(ProcBrowserProcessesTest, OldestProcessOfTheBrowserGivesItsAge) {
    const long hz = sysconf(_SC_CLK_TCK);
    addProcess(300, "/usr/lib/chromium/chromium", qulonglong(990 * hz)); // a late renderer
    addProcess(200, "/usr/lib/chromium/chromium", qulonglong(900 * hz)); // the browser
    addProcess(400, "/opt/google/chrome/chrome (deleted)", qulonglong(995 * hz));
    addProcess(500, "/usr/bin/bash", 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("self")));
    const ProcBrowserProcesses processes(m_dir.path());
    EXPECT_NEAR(processes.runningFor(kChromium).value_or(-1), 100.5, 0.01);
    EXPECT_NEAR(processes.runningFor(kChrome).value_or(-1), 5.5, 0.01);
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.brave.Browser")));
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.apple.Safari")));
    EXPECT_TRUE(processes.isRunning(kChromium));
}

TEST_F(ProcBrowserProcessesTest, UnreadableStartTimeCountsAsLongRunning) {
    const QString dir = QStringLiteral("77");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(dir));
    ASSERT_EQ(symlink("/opt/vivaldi/vivaldi-bin",
                      QFile::encodeName(m_dir.filePath(dir + QStringLiteral("/exe")))),
              0);
    const ProcBrowserProcesses processes(m_dir.path());
    EXPECT_GE(processes.runningFor(QStringLiteral("com.vivaldi.Vivaldi")).value_or(0), 1e6);
}

TEST(ProcBrowserProcessesLive, FindsNoBrowserAmongTheTestsOwnProcess) {
    // This test program is no browser; the real /proc is readable.
    const ProcBrowserProcesses processes;
    EXPECT_FALSE(processes.runningFor(QStringLiteral("com.microsoft.edgemac")));
}

} // namespace
