/*
 * Checks how a desktop entry is turned into a display name and a browser id. The suite's setup
 * writes one table of entries to a temporary folder, points the XDG variables at it and adds the
 * programs and the list of defaults GIO looks for. The first test then walks the same table and
 * asks for each entry by its id; the second asks which entry handles https. The folders and
 * variables have to be in place before the first question to GIO.
 */
#include "platform/linux/GioDefaultBrowser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Desktop entries as the packagers write them, in folders of the test's own. GIO reads the
// folders' places once per process, so they are set before its first look.
class GioDefaultBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        const QString root = s_dir->path();
        // "system" and "xdg" stay empty, so no entries or defaults of the machine's own get into
        // the answers.
        for (const char* folder :
             {"data/applications", "system", "config", "xdg", "bin", "My Browsers"})
            QDir(root).mkpath(QString::fromUtf8(folder));
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (root + "/system").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + "/xdg").toUtf8());
        // With a desktop named here, GIO would also read that desktop's own list of defaults,
        // ahead of mimeapps.list.
        qunsetenv("XDG_CURRENT_DESKTOP");
        // GIO takes an entry only when the program it starts is there.
        for (const QString& program :
             {root + "/bin/google-chrome-stable", root + "/bin/flatpak", root + "/bin/snap",
              root + "/bin/firejail", root + "/bin/gedit", root + "/bin/my-wrapper",
              root + "/My Browsers/chromium"}) {
            QFile f(program);
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        for (const Entry& e : entries()) {
            QFile f(root + "/data/applications/" + e.id);
            f.open(QIODevice::WriteOnly);
            // Both values go in with one arg call, so a percent sign inside them, as in %U, is
            // left as it stands.
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                        .arg(e.name, QString(e.exec).replace("@ROOT@", root))
                        .toUtf8());
        }
        // This is the user's own list, in XDG_CONFIG_HOME; the entry it names has to be one from
        // the table, here the snap.
        QFile list(root + "/config/mimeapps.list");
        list.open(QIODevice::WriteOnly);
        list.write(
            "[Default Applications]\nx-scheme-handler/https=snap-chromium_chromium.desktop\n");
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // exec holds @ROOT@ where the temporary folder belongs, since that path is known only at run
    // time. A bundleID of nullopt means that the entry still has a handler with a name, but is no
    // browser we know.
    struct Entry {
        const char* what;
        QString id;
        QString name;
        QString exec;
        std::optional<QString> bundleID;
    };
    // The browser is often not the first word of the line: after env come "-u WAYLAND_DISPLAY" and
    // two assignments before /usr/bin/chromium, and firejail has an option before brave-browser.
    // GIO looks only for the first word, so /usr/bin/chromium needs no file here. The Edge flatpak
    // shows that the expected id need not be the flatpak's own: com.microsoft.Edge becomes
    // com.microsoft.edgemac. The command with my-wrapper names no browser, which leaves the rest
    // of the entry to tell.
    static std::vector<Entry> entries() {
        return {
            {"a program on the path", "google-chrome.desktop", "Google Chrome",
             "@ROOT@/bin/google-chrome-stable %U", "com.google.Chrome"},
            {"env with variables and an option", "chromium-x11.desktop", "Chromium (X11)",
             "env -u WAYLAND_DISPLAY GDK_BACKEND=x11 CHROMIUM_FLAGS=--no-x /usr/bin/chromium %U",
             "org.chromium.Chromium"},
            {"a quoted path with a space", "my-chromium.desktop", "My Chromium",
             "\"@ROOT@/My Browsers/chromium\" --incognito %U", "org.chromium.Chromium"},
            {"a snap", "snap-chromium_chromium.desktop", "Chromium",
             "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/"
             "chromium_chromium.desktop /snap/bin/chromium %U",
             "org.chromium.Chromium"},
            {"snap run", "brave_brave.desktop", "Brave", "@ROOT@/bin/snap run brave %U",
             "com.brave.Browser"},
            {"a flatpak", "org.chromium.Chromium.desktop", "Chromium",
             "@ROOT@/bin/flatpak run --branch=stable --arch=x86_64 --command=/app/bin/chromium "
             "--file-forwarding org.chromium.Chromium @@u %U @@",
             "org.chromium.Chromium"},
            {"a flatpak of another name", "com.microsoft.Edge.desktop", "Microsoft Edge",
             "@ROOT@/bin/flatpak run --branch=stable --arch=x86_64 --command=/app/bin/edge "
             "--file-forwarding com.microsoft.Edge @@u %U @@",
             "com.microsoft.edgemac"},
            {"firejail", "jailed-brave.desktop", "Brave (jailed)",
             "@ROOT@/bin/firejail --private brave-browser %U", "com.brave.Browser"},
            {"a wrapper the entry's name explains", "brave-browser.desktop", "Brave Web Browser",
             "@ROOT@/bin/my-wrapper --fast", "com.brave.Browser"},
            {"no browser of ours", "org.gnome.gedit.desktop", "Text Editor", "@ROOT@/bin/gedit %U",
             std::nullopt},
        };
    }
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

TEST_F(GioDefaultBrowserTest, EveryKindOfEntryNamesTheBrowserItStarts) {
    for (const Entry& e : entries()) {
        SCOPED_TRACE(e.what);
        const auto handler = GioDefaultBrowser::handlerForEntry(e.id);
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->displayName, e.name);
        EXPECT_EQ(handler->bundleID, e.bundleID);
    }
    EXPECT_FALSE(GioDefaultBrowser::handlerForEntry("no-such-entry.desktop"));
}

TEST_F(GioDefaultBrowserTest, TheDefaultIsTheHandlerOfHttpsInMimeappsList) {
    const auto handler = GioDefaultBrowser().httpsHandler();
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->displayName, "Chromium");
    EXPECT_EQ(handler->bundleID, "org.chromium.Chromium");
}
