/*
 * Exercises the login item against real files in a temporary folder, so the user's own autostart
 * folder stays out of it. Tests go both ways through the same entry file: some register a program
 * and inspect the bytes written, others write the entry by hand and ask whether it counts as
 * enabled. The last ones make the path or the folder unusable and expect registration to report
 * failure.
 */
#include "platform/linux/XdgLoginItem.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A config home of its own, and a program file in it that exists and may run.
class XdgLoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        program = makeProgram(QStringLiteral("brisko-desk"));
    }

    QString makeProgram(const QString& name) {
        const QString path = home.path() + QStringLiteral("/bin/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Left uncreated by the set-up: registration has to make the folders itself, and one test puts
    // a plain file at this path instead.
    QString configHome() const { return home.path() + QStringLiteral("/config"); }
    // The entry's file name is fixed; it stays the same when the registered program is called
    // something else.
    QString entry() const {
        return configHome() + QStringLiteral("/autostart/brisko-desk.desktop");
    }

    QTemporaryDir home;
    QString program;
};

TEST_F(XdgLoginItemTest, RegisteringWritesAnEntryThatStartsTheProgramAndUnregisteringRemovesIt) {
    XdgLoginItem item(program, configHome());
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.registerItem());
    EXPECT_TRUE(item.isEnabled());
    const QByteArray text = readAll(entry());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Type=Application\n"));
    // The path is expected bare, without quotes, which holds as long as the temporary folder's
    // path has no character that needs quoting.
    EXPECT_TRUE(text.contains("Exec=" + program.toUtf8() + "\n"));
    // QSaveFile leaves no temporary file beside the entry.
    EXPECT_EQ(QDir(configHome() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(item.isEnabled());
    // Nothing there to remove is no failure.
    EXPECT_TRUE(item.unregisterItem());
}

TEST_F(XdgLoginItemTest, UsesXdgConfigHomeWhenNoFolderIsGiven) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    XdgLoginItem item(program);
    // These checks are EXPECTs, not ASSERTs: an early return would leave the changed variable
    // behind for later tests in the process.
    EXPECT_EQ(item.entryPath(), entry());
    EXPECT_TRUE(item.registerItem());
    EXPECT_TRUE(QFileInfo::exists(entry()));
    // A null array means the variable was unset, an empty one that it was set to nothing; each
    // state is put back as it was.
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST_F(XdgLoginItemTest, AnEntryThatIsSwitchedOffOrStartsNothingIsNotEnabled) {
    struct Case {
        const char* name;
        QByteArray text;
    };
    // Names a program that exists, so an entry using this line is turned down for the reason its
    // case gives and not for a missing file.
    const QByteArray exec = "Exec=" + program.toUtf8() + "\n";
    const Case cases[] = {
        {.name = "hidden", .text = "[Desktop Entry]\nType=Application\n" + exec + "Hidden=true\n"},
        {.name = "gnome off",
         .text = "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n"},
        {.name = "no exec", .text = "[Desktop Entry]\nType=Application\n"},
        {.name = "moved program", .text = "[Desktop Entry]\nExec=/nonexistent/brisko-desk\n"},
        {.name = "relative program", .text = "[Desktop Entry]\nExec=brisko-desk\n"},
        {.name = "exec in another group",
         .text = "[Desktop Entry]\nType=Application\n[Desktop Action x]\n" + exec},
    };
    // One item serves every case, so the answer has to follow the file as it is now, not an
    // earlier reading.
    XdgLoginItem item(program, configHome());
    QDir().mkpath(configHome() + QStringLiteral("/autostart"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(entry(), c.text);
        EXPECT_FALSE(item.isEnabled());
    }
    // The counter-check: both switches are present but leave the entry on, so it is their values
    // that count. It also has no Type line, which shows that "gnome off" isn't refused for lacking
    // one.
    writeFile(entry(),
              "[Desktop Entry]\n" + exec + "Hidden=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(item.isEnabled());
}

TEST_F(XdgLoginItemTest, AProgramPathWithSpecialCharactersIsQuotedAndReadBack) {
    const QString odd = makeProgram(QStringLiteral("my \"brisko\" $HOME\\100%.bin"));
    XdgLoginItem item(odd, configHome());
    ASSERT_TRUE(item.registerItem());
    // True only if reading undoes the escaping exactly, since an entry whose program is not found
    // counts as not enabled. The path's single backslash, for example, becomes two by quoting and
    // four in the file, and must come back as one.
    EXPECT_TRUE(item.isEnabled());
    const QByteArray text = readAll(entry());
    // Quoted, with the inner quote, dollar and backslash escaped, and the backslashes escaped
    // once more for the string value; "%" doubled.
    EXPECT_TRUE(text.contains("Exec=\"" + home.path().toUtf8() +
                              "/bin/my \\\\\"brisko\\\\\" \\\\$HOME\\\\\\\\100%%.bin\"\n"))
        << text.constData();
}

TEST_F(XdgLoginItemTest, APathNoEntryCanHoldIsRefused) {
    // Written out as it is, the line break would end the Exec line and turn the rest of the path
    // into a Hidden key of its own.
    EXPECT_FALSE(XdgLoginItem::execValue(QStringLiteral("/a/b\nHidden=true")));
    EXPECT_FALSE(XdgLoginItem::execValue(QStringLiteral("relative/brisko")));
    XdgLoginItem item(QStringLiteral("/tmp/x\nHidden=true"), configHome());
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(QFileInfo::exists(entry()));
}

TEST_F(XdgLoginItemTest, AnAutostartFolderThatCannotBeWrittenFailsTheRegistration) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir().mkpath(configHome() + QStringLiteral("/autostart"));
    // Without write permission no file can be created here, but the folder can still be entered
    // and listed.
    QFile::setPermissions(configHome() + QStringLiteral("/autostart"),
                          QFile::ReadOwner | QFile::ExeOwner);
    XdgLoginItem item(program, configHome());
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(item.isEnabled());
    // Write permission returns before the temporary folder is cleared away with the fixture.
    QFile::setPermissions(configHome() + QStringLiteral("/autostart"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(XdgLoginItemTest, AConfigHomeThatIsAFileFailsTheRegistration) {
    // No folder can be made beneath a plain file, not even by root, so this failure needs no skip.
    writeFile(configHome(), "not a folder");
    XdgLoginItem item(program, configHome());
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(item.isEnabled());
}

} // namespace
