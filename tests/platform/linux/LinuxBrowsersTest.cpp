// The one table of the browsers' Linux facts: it follows the browser table, names every
// program file and window class once, and the install script keeps no copy of it.

#include "platform/linux/LinuxBrowsers.h"
#include "guard/Browser.h"

#include "TestFiles.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Holds kLinuxBrowsers against the general browser table, against itself and against the install
// script. The first test ties its length and order to Browser::all(), and the others walk the rows
// on their own: facts must agree within a row, no key may belong to two browsers, system folders
// must be plain absolute paths, and the script may repeat none of the paths or launchers looked
// for. The tests share no state, and a row's bundleID is the link back to the browser table.
std::string text(std::string_view view) {
    return std::string(view);
}

TEST(LinuxBrowsers, OneRowForEachBrowserOfTheTableInItsOrder) {
    const QList<Browser>& all = Browser::all();
    // An ASSERT, because the loop below indexes kLinuxBrowsers up to all.size() and would read
    // past the end of a shorter table.
    ASSERT_EQ(qsizetype(kLinuxBrowsers.size()), all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(text(kLinuxBrowsers[size_t(i)].bundleID), all[i].bundleID.toStdString());
}

TEST(LinuxBrowsers, ABrowserWithALinuxBuildHasEveryFactAndOneWithoutHasNone) {
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        SCOPED_TRACE(text(b.bundleID));
        const bool build = b.hasLinuxBuild();
        // Comparing with build checks both directions: a row with a build but no window class
        // fails, and so does a row without one that still has a class. Program files are not held
        // to this rule.
        EXPECT_EQ(!filled(b.windowClasses).empty(), build);
        EXPECT_EQ(!filled(b.commands).empty(), build);
        EXPECT_EQ(!filled(b.launchers).empty(), build);
        EXPECT_EQ(!b.nativeMessagingFolder.empty(), build);
        EXPECT_EQ(!b.extensionsPage.empty(), build);
        // Optional even where there is a build, so only its form is checked: empty or absolute.
        EXPECT_TRUE(b.systemNativeMessagingFolder.empty() ||
                    b.systemNativeMessagingFolder.starts_with('/'));
        // Firefox's kind or Chromium's, each all through.
        const std::optional<Browser> row = Browser::find(toQString(b.bundleID));
        // The row is dereferenced next, so a bundleID the browser table does not know ends the
        // test here.
        ASSERT_TRUE(row);
        // Not tied to build: the folder and page demanded here are non-empty, so with the checks
        // above a row of this flavor must have a Linux build.
        if (row->flavor == Browser::Flavor::firefox) {
            EXPECT_EQ(b.hostManifest, HostManifestKind::allowedExtensions);
            EXPECT_EQ(b.nativeMessagingBelow, LinuxBrowser::HostsBelow::home);
            EXPECT_EQ(text(b.nativeMessagingFolder), ".mozilla/native-messaging-hosts");
            EXPECT_EQ(text(b.extensionsPage), "about:addons");
        } else if (build) {
            EXPECT_EQ(b.hostManifest, HostManifestKind::allowedOrigins);
            EXPECT_EQ(b.nativeMessagingBelow, LinuxBrowser::HostsBelow::configHome);
            // Only the ending is fixed. The slash belongs to it, so "x/NativeMessagingHosts"
            // passes and a bare "NativeMessagingHosts" fails.
            EXPECT_TRUE(b.nativeMessagingFolder.ends_with("/NativeMessagingHosts"));
            EXPECT_TRUE(b.extensionsPage.ends_with("://extensions"));
        }
        for (const ProgramFile& file : filled(b.programFiles)) {
            EXPECT_TRUE(file.prefix.starts_with('/')) << file.prefix;
            // A snap's file has its revision folder between the two.
            if (!file.suffix.empty()) {
                // With "/snap/x/" and "/y" around revision 12 the path is "/snap/x/12/y"; without
                // both slashes the revision would run into its neighbors.
                EXPECT_TRUE(file.prefix.ends_with('/')) << file.prefix;
                EXPECT_TRUE(file.suffix.starts_with('/')) << file.suffix;
            }
        }
    }
}

TEST(LinuxBrowsers, NoProgramFileWindowClassOrCommandNamesTwoBrowsers) {
    // Maps a key to the browser that claimed it first. Keys begin with their kind, so a command
    // and a launcher spelled alike do not clash.
    std::map<std::string, std::string> owner;
    const auto claim = [&](std::string key, std::string_view id) {
        // emplace leaves an existing entry as it is, so on a clash it->second is the first
        // claimant. The same browser may claim a key twice.
        const auto [it, fresh] = owner.emplace(key, text(id));
        EXPECT_TRUE(fresh || it->second == text(id))
            << key << " names " << it->second << " and " << id;
    };
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        for (const ProgramFile& file : filled(b.programFiles))
            claim("file " + text(file.prefix) + "*" + text(file.suffix), b.bundleID);
        // Classes are compared in lower case: "Foo" in one row and "foo" in another count as the
        // same class.
        for (std::string_view c : filled(b.windowClasses))
            claim("class " +
                      QString::fromLatin1(c.data(), qsizetype(c.size())).toLower().toStdString(),
                  b.bundleID);
        for (std::string_view c : filled(b.commands))
            claim("command " + text(c), b.bundleID);
        for (std::string_view l : filled(b.launchers))
            claim("launcher " + text(l), b.bundleID);
    }
}

TEST(LinuxBrowsers, SystemFoldersAreWholePathsAMaintainerScriptCanList) {
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        SCOPED_TRACE(text(b.bundleID));
        for (std::string_view folder : {b.systemNativeMessagingFolder, b.systemExtensionsFolder}) {
            if (folder.empty())
                continue;
            // A system folder in a row without a Linux build is an error, which for the extensions
            // folder is checked only here.
            EXPECT_TRUE(b.hasLinuxBuild());
            EXPECT_TRUE(folder.starts_with("/etc/") || folder.starts_with("/usr/")) << folder;
            // The package's scripts take the folders as the shell's words.
            EXPECT_EQ(folder.find_first_of(" \t\n\"'$`\\"), std::string_view::npos) << folder;
            EXPECT_FALSE(folder.ends_with('/')) << folder;
        }
        // A packed extension is named by the add-on id, which only Firefox's kind has.
        if (b.systemExtensionForm == LinuxBrowser::ExtensionForm::packedById) {
            EXPECT_EQ(b.hostManifest, HostManifestKind::allowedExtensions);
        }
        if (!b.systemNativeMessagingFolder.empty()) {
            EXPECT_TRUE(b.systemNativeMessagingFolder.ends_with("/native-messaging-hosts"));
        }
    }
}

// The install script keeps no copy of the facts: it only says how to add the extension.
TEST(InstallBridgeScript, KeepsNoTableOfTheBrowsers) {
    QFile file(sourcePath("scripts/install-browser-bridge.sh"));
    // An unopened file would read as empty text, and the searches below would then all pass.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        SCOPED_TRACE(text(b.bundleID));
        for (const ProgramFile& f : filled(b.programFiles))
            EXPECT_FALSE(script.contains(toQString(f.prefix))) << f.prefix;
        for (std::string_view l : filled(b.launchers))
            EXPECT_FALSE(script.contains(toQString(l))) << l;
        // The program writes every browser's description itself, the package puts the rest.
        for (std::string_view folder :
             {b.nativeMessagingFolder, b.systemNativeMessagingFolder, b.systemExtensionsFolder}) {
            // QString::contains() is true for an empty string, so an empty folder would fail the
            // check for no reason.
            if (!folder.empty()) {
                EXPECT_FALSE(script.contains(toQString(folder))) << folder;
            }
        }
    }
}

} // namespace
