// Where the program finds its files from its own folder, installed or in its build folder, and
// which program the login item names.

#include "platform/linux/InstallLayout.h"

#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Returns nothing because ASSERT_TRUE needs a void function; a failure there leaves this helper,
// not the test that called it.
void makeFile(const QString& path, bool executable = false) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    writeFile(path, executable ? "#!/bin/sh\n" : "{}");
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A prefix as an install leaves it, where the build's own relative paths say.
QString installedPrefix(const QString& root) {
    const QString bin = root + QStringLiteral("/bin");
    makeFile(bin + QStringLiteral("/brisko-desk"), true);
    // The configured path is relative to the bin folder; cleanPath folds any ".." in it, so the
    // text equals what the tests compare with.
    makeFile(QDir::cleanPath(bin + u'/' + QStringLiteral(BRISKO_BIN_TO_DATA)) +
             QStringLiteral("/browser-extension/manifest.json"));
    // The host gets its execute permission because nativeHost does not name a file that cannot
    // run.
    makeFile(QDir::cleanPath(bin + u'/' + QStringLiteral(BRISKO_BIN_TO_HOST)), true);
    return bin;
}

TEST(InstallLayout, AnInstalledProgramFindsItsPrefixFilesWhereverThePrefixIs) {
    QTemporaryDir dir;
    // Two prefixes: the one configured and one it was moved to.
    for (const char* prefix : {"usr", "moved/to/opt/brisko"}) {
        // The first prefix is still on disk when the second is tried, so an answer tied to one
        // fixed place would fail the second round.
        SCOPED_TRACE(prefix);
        const QString bin = installedPrefix(dir.filePath(QString::fromLatin1(prefix)));
        EXPECT_TRUE(InstallLayout::isInstalled(bin));
        EXPECT_EQ(InstallLayout::dataFolder(bin),
                  QDir::cleanPath(bin + u'/' + QStringLiteral(BRISKO_BIN_TO_DATA)));
        EXPECT_EQ(InstallLayout::extensionFolder(bin),
                  QDir::cleanPath(bin + u'/' + QStringLiteral(BRISKO_BIN_TO_DATA)) +
                      QStringLiteral("/browser-extension"));
        EXPECT_EQ(InstallLayout::nativeHost(bin),
                  QDir::cleanPath(bin + u'/' + QStringLiteral(BRISKO_BIN_TO_HOST)));
    }
}

TEST(InstallLayout, ABuiltProgramFindsTheFilesStagedBesideIt) {
    QTemporaryDir dir;
    const QString build = dir.filePath(QStringLiteral("build"));
    makeFile(build + QStringLiteral("/brisko-desk"), true);
    makeFile(build + QStringLiteral("/brisko-native-host"), true);
    makeFile(build + QStringLiteral("/share/brisko-desk/browser-extension/manifest.json"));
    // Every file is found below although this is false: the staged layout has to work without
    // counting as an install.
    EXPECT_FALSE(InstallLayout::isInstalled(build));
    EXPECT_EQ(InstallLayout::dataFolder(build), build + QStringLiteral("/share/brisko-desk"));
    EXPECT_EQ(InstallLayout::extensionFolder(build),
              build + QStringLiteral("/share/brisko-desk/browser-extension"));
    EXPECT_EQ(InstallLayout::nativeHost(build), build + QStringLiteral("/brisko-native-host"));
}

TEST(InstallLayout, WhatIsNotThereIsNotNamed) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("bin"));
    // The folder itself exists, so the empty answers below come from what is missing inside it.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(InstallLayout::isInstalled(folder));
    EXPECT_TRUE(InstallLayout::dataFolder(folder).isEmpty());
    EXPECT_TRUE(InstallLayout::extensionFolder(folder).isEmpty());
    EXPECT_TRUE(InstallLayout::nativeHost(folder).isEmpty());
    // A host that cannot run is no host.
    makeFile(folder + QStringLiteral("/brisko-native-host"), false);
    EXPECT_TRUE(InstallLayout::nativeHost(folder).isEmpty());
}

// ---- the login item's program --------------------------------------------------------------

struct EntryCase {
    // Also becomes the last part of the test's name, where googletest takes no spaces or
    // punctuation.
    const char* scenario;
    // The desktop entry's Exec line, with %1 for the test's folder; none: no entry at all.
    const char* exec;
    // Further lines for the entry, placed right after Exec; each brings its own line end, as in
    // "Hidden=true\n".
    const char* extra;
    bool programThere;
    // Expected: the program in the test's folder, else this (built, not installed) program.
    bool namesTheEntrysProgram;
};

// Without this, googletest would show a failing case's parameter as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.scenario;
}

// The environment belongs to the whole process, so the three variables are saved before each case
// and put back after it.
class InstallLayoutLoginProgram : public ::testing::TestWithParam<EntryCase> {
protected:
    void SetUp() override {
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
        m_savedPath = qgetenv("PATH");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        // Points at a folder that is not created, and PATH below holds only the test's prefix, so
        // a copy installed on this machine cannot be found by either way.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("none"))));
        qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("prefix/bin"))));
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        qputenv("XDG_DATA_DIRS", m_savedDataDirs);
        qputenv("PATH", m_savedPath);
    }

    QTemporaryDir m_dir;
    QByteArray m_savedDataHome;
    QByteArray m_savedDataDirs;
    QByteArray m_savedPath;
};

TEST_P(InstallLayoutLoginProgram, NamesTheInstalledProgramOnlyWhenThereIsOne) {
    const EntryCase& c = GetParam();
    const QString program = m_dir.filePath(QStringLiteral("prefix/bin/brisko-desk"));
    if (c.programThere)
        makeFile(program, true);
    if (c.exec) {
        const QString entry =
            m_dir.filePath(QStringLiteral("data/applications/" BRISKO_APP_ID ".desktop"));
        // Called for the folders it makes; the text it leaves is replaced by the next call.
        makeFile(entry);
        // The inner arg runs first and puts the test's folder into the Exec value; the outer one
        // then fills in that value and the extra lines together. "%1/prefix/bin/brisko-desk" thus
        // ends as the whole path of program.
        writeFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Brisko\n"
                                        "Exec=%1\n%2")
                             .arg(QString::fromLatin1(c.exec).arg(m_dir.path()),
                                  QString::fromLatin1(c.extra))
                             .toUtf8());
    }
    const QString expected = c.namesTheEntrysProgram ? program : QString();
    // The two questions differ when no entry counts: this one answers with an empty string, while
    // loginProgram falls back to the running program.
    EXPECT_EQ(InstallLayout::desktopEntryProgram(), expected);
    // The test program runs from its build folder, so it names the entry's program or itself.
    EXPECT_EQ(InstallLayout::loginProgram(),
              c.namesTheEntrysProgram ? program : QCoreApplication::applicationFilePath());
}

// In NoEntry the program is there and on PATH, yet it is not named: it takes an entry to point at
// it. A bare "brisko-desk" in Exec is looked up on PATH and comes back as the whole path. An entry
// does not count when its program is gone, nor when it says Hidden=true, even with the program in
// place.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallLayoutLoginProgram,
    ::testing::Values(
        EntryCase{"NoEntry", nullptr, "", true, false},
        EntryCase{"AnEntryWithItsWholePath", "%1/prefix/bin/brisko-desk", "", true, true},
        EntryCase{"AnEntryOnTheSearchPath", "brisko-desk", "", true, true},
        EntryCase{"AnEntryWhoseProgramIsGone", "%1/prefix/bin/brisko-desk", "", false, false},
        EntryCase{"AnEntryTheUserHid", "%1/prefix/bin/brisko-desk", "Hidden=true\n", true, false}),
    [](const auto& info) { return std::string(info.param.scenario); });

} // namespace
