// GIO first: its headers name a field "signals", which Qt makes a keyword.
#include <gio/gdesktopappinfo.h>

#include "TestFiles.h"
#include "Waiting.h"
#include "platform/linux/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

// What GIO, which starts autostart entries on most desktops, makes of our entry: whether it
// loads it at all, and which program launching it runs.
struct GioReading {
    bool loads = false;
    QByteArray ran; // what the started program says it is, "" when nothing ran
};

GioReading readWithGio(const QString& entry, const QString& marker) {
    GioReading out;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(entry));
    if (!info)
        return out;
    out.loads = true;
    QFile::remove(marker);
    GError* error = nullptr;
    // The shell makes the file before it writes in it: wait for what it writes.
    if (g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        waitFor([&] { return QFileInfo(marker).size() > 0; }, 5000);
    else
        g_error_free(error);
    g_object_unref(info);
    out.ran = readAll(marker).trimmed();
    return out;
}

// The program's path written so that both GIO and the desktop entry standard read it:
// quoted where it must be, and a "%" written "%%" (which GIO refuses to look up, so the
// entry starts it through env).
TEST_F(XdgLoginItemTest, GioStartsTheProgramWhateverItsPathHoldsInIt) {
    const QString marker = home.path() + QStringLiteral("/ran");
    const char* names[] = {
        "brisko-desk", "my brisko", "my \"brisko\" $HOME\\100.bin", "50%off", "a%%b%",
        "it's `here`", "tab\there",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString program = makeProgram(QString::fromUtf8(name));
        writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + QFile::encodeName(marker) + "'\n");
        XdgLoginItem item(program, configHome());
        ASSERT_TRUE(item.registerItem()) << item.lastFailure().toStdString();
        EXPECT_TRUE(item.isEnabled());
        const GioReading gio = readWithGio(entry(), marker);
        EXPECT_TRUE(gio.loads) << readAll(entry()).constData();
        EXPECT_EQ(gio.ran, QFile::encodeName(program)) << readAll(entry()).constData();
        // GKeyFile reads the same Exec we meant.
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(
            g_key_file_load_from_file(keys, QFile::encodeName(entry()), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        EXPECT_EQ(XdgLoginItem::execProgram(QString::fromUtf8(exec)), program);
        g_free(exec);
        g_key_file_free(keys);
    }
}

TEST_F(XdgLoginItemTest, APathNoEntryCanHoldIsRefused) {
    EXPECT_FALSE(XdgLoginItem::execValue(QStringLiteral("/a/b\nHidden=true")));
    EXPECT_FALSE(XdgLoginItem::execValue(QStringLiteral("relative/brisko")));
    // env, which starts a path with "%", would take one with "=" for a variable.
    EXPECT_FALSE(XdgLoginItem::execValue(QStringLiteral("/opt/a=b/50%/brisko")));
    XdgLoginItem item(QStringLiteral("/tmp/x\nHidden=true"), configHome());
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(QFileInfo::exists(entry()));
}

TEST_F(XdgLoginItemTest, AnAutostartFolderThatCannotBeWrittenFailsTheRegistration) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir().mkpath(configHome() + QStringLiteral("/autostart"));
    QFile::setPermissions(configHome() + QStringLiteral("/autostart"),
                          QFile::ReadOwner | QFile::ExeOwner);
    XdgLoginItem item(program, configHome());
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.lastFailure().contains(QLatin1String("can't be written")))
        << item.lastFailure().toStdString();
    QFile::setPermissions(configHome() + QStringLiteral("/autostart"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(XdgLoginItemTest, AFailedRegistrationSaysWhy) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* says;
    };
    const QString autostart = configHome() + QStringLiteral("/autostart");
    const Case cases[] = {
        {.name = "config home is a file",
         .prepare = [&] { writeFile(configHome(), "not a folder"); },
         .says = "/config is a file, not a folder."},
        {.name = "autostart is a file",
         .prepare =
             [&] {
                 QDir().mkpath(configHome());
                 writeFile(autostart, "not a folder");
             },
         .says = "/config/autostart is a file, not a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(autostart);
        QDir(configHome()).removeRecursively();
        QFile::remove(configHome());
        c.prepare();
        XdgLoginItem item(program, configHome());
        EXPECT_FALSE(item.registerItem());
        EXPECT_FALSE(item.isEnabled());
        EXPECT_TRUE(item.lastFailure().endsWith(QLatin1String(c.says)))
            << item.lastFailure().toStdString();
    }
    // A path no entry can hold.
    XdgLoginItem odd(QStringLiteral("/opt/a=b/50%/brisko"), configHome());
    EXPECT_FALSE(odd.registerItem());
    EXPECT_FALSE(odd.lastFailure().isEmpty());
}

// A link at the entry's path is replaced by our entry; what it pointed at is left alone.
TEST_F(XdgLoginItemTest, ALinkAtTheEntrysPathIsReplacedNotWrittenThrough) {
    QDir().mkpath(configHome() + QStringLiteral("/autostart"));
    const QString users = home.path() + QStringLiteral("/notes.txt");
    writeFile(users, "the user's own file\n");
    for (const QString& target : {users, home.path() + QStringLiteral("/nothing-here")}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(entry());
        ASSERT_TRUE(QFile::link(target, entry()));
        XdgLoginItem item(program, configHome());
        ASSERT_TRUE(item.registerItem()) << item.lastFailure().toStdString();
        EXPECT_FALSE(QFileInfo(entry()).isSymLink());
        EXPECT_TRUE(item.isEnabled());
        EXPECT_EQ(readAll(users), "the user's own file\n");
        EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/nothing-here")));
    }
    // Unregistering removes a link there too, not what it points at.
    QFile::remove(entry());
    ASSERT_TRUE(QFile::link(users, entry()));
    XdgLoginItem item(program, configHome());
    EXPECT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFileInfo(entry()).isSymLink());
    EXPECT_EQ(readAll(users), "the user's own file\n");
}

} // namespace
