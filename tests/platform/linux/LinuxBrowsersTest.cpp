// The one table of the browsers' Linux facts: it follows the browser table, names every
// program file and window class once, and the install script's own table agrees with it.

#include "platform/linux/LinuxBrowsers.h"
#include "guard/Browser.h"
#include "platform/linux/bridge/BrowserProcesses.h"

#include "TestFiles.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

std::string text(std::string_view view) {
    return std::string(view);
}

std::set<std::string> setOf(std::span<const std::string_view> items) {
    std::set<std::string> set;
    for (std::string_view item : items)
        set.insert(text(item));
    return set;
}

std::set<std::string> setOf(const QStringList& items) {
    std::set<std::string> set;
    for (const QString& item : items)
        set.insert(item.toStdString());
    return set;
}

TEST(LinuxBrowsers, OneRowForEachBrowserOfTheTableInItsOrder) {
    const QList<Browser>& all = Browser::all();
    ASSERT_EQ(qsizetype(kLinuxBrowsers.size()), all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(text(kLinuxBrowsers[size_t(i)].bundleID), all[i].bundleID.toStdString());
}

TEST(LinuxBrowsers, ABrowserWithALinuxBuildHasEveryFactAndOneWithoutHasNone) {
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        SCOPED_TRACE(text(b.bundleID));
        const bool build = b.hasLinuxBuild();
        EXPECT_EQ(!filled(b.windowClasses).empty(), build);
        EXPECT_EQ(!filled(b.commands).empty(), build);
        EXPECT_EQ(!filled(b.launchers).empty(), build);
        EXPECT_EQ(!b.nativeMessagingFolder.empty(), build);
        EXPECT_EQ(!b.extensionsPage.empty(), build);
        EXPECT_TRUE(b.systemNativeMessagingFolder.empty() ||
                    b.systemNativeMessagingFolder.starts_with('/'));
        // Firefox's kind or Chromium's, each all through.
        const std::optional<Browser> row = Browser::find(toQString(b.bundleID));
        ASSERT_TRUE(row);
        if (row->flavor == Browser::Flavor::firefox) {
            EXPECT_EQ(b.hostManifest, HostManifestKind::allowedExtensions);
            EXPECT_EQ(b.nativeMessagingBelow, LinuxBrowser::HostsBelow::home);
            EXPECT_EQ(text(b.nativeMessagingFolder), ".mozilla/native-messaging-hosts");
            EXPECT_EQ(text(b.extensionsPage), "about:addons");
        } else if (build) {
            EXPECT_EQ(b.hostManifest, HostManifestKind::allowedOrigins);
            EXPECT_EQ(b.nativeMessagingBelow, LinuxBrowser::HostsBelow::configHome);
            EXPECT_TRUE(b.nativeMessagingFolder.ends_with("/NativeMessagingHosts"));
            EXPECT_TRUE(b.extensionsPage.ends_with("://extensions"));
        }
        for (const ProgramFile& file : filled(b.programFiles)) {
            EXPECT_TRUE(file.prefix.starts_with('/')) << file.prefix;
            // A snap's file has its revision folder between the two.
            if (!file.suffix.empty()) {
                EXPECT_TRUE(file.prefix.ends_with('/')) << file.prefix;
                EXPECT_TRUE(file.suffix.starts_with('/')) << file.suffix;
            }
        }
    }
}

TEST(LinuxBrowsers, NoProgramFileWindowClassOrCommandNamesTwoBrowsers) {
    std::map<std::string, std::string> owner;
    const auto claim = [&](std::string key, std::string_view id) {
        const auto [it, fresh] = owner.emplace(key, text(id));
        EXPECT_TRUE(fresh || it->second == text(id))
            << key << " names " << it->second << " and " << id;
    };
    for (const LinuxBrowser& b : kLinuxBrowsers) {
        for (const ProgramFile& file : filled(b.programFiles))
            claim("file " + text(file.prefix) + "*" + text(file.suffix), b.bundleID);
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

// One row of the install script's table, as bash reads it.
struct ScriptRow {
    QString label;
    QStringList commands;
    QStringList files;
    QString folder;
    QString page;
};

std::vector<ScriptRow> scriptRows(const QString& script) {
    std::vector<ScriptRow> rows;
    const QStringList lines = script.split(u'\n');
    const qsizetype start = lines.indexOf(QStringLiteral("browsers=("));
    if (start < 0)
        return rows;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line == u')')
            break;
        if (line.size() < 2 || !line.startsWith(u'"') || !line.endsWith(u'"')) {
            ADD_FAILURE() << "not a row: " << line.toStdString();
            continue;
        }
        const QStringList fields = line.mid(1, line.size() - 2).split(u'|');
        if (fields.size() != 5) {
            ADD_FAILURE() << "not five fields: " << line.toStdString();
            continue;
        }
        rows.push_back({fields[0], fields[1].split(u' ', Qt::SkipEmptyParts),
                        fields[2].split(u' ', Qt::SkipEmptyParts), fields[3], fields[4]});
    }
    return rows;
}

TEST(InstallBridgeScript, ItsBrowsersFoldersAndCommandsAreTheProgramsOwn) {
    QFile file(sourcePath("scripts/install-browser-bridge.sh"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    // The folder column is the part of the hosts' folder before this.
    ASSERT_TRUE(script.contains(
        QStringLiteral("write_manifest \"$config/$folder/NativeMessagingHosts\" allowed_origins")));

    const std::vector<ScriptRow> rows = scriptRows(script);
    ASSERT_FALSE(rows.empty()) << "no browsers=( ... ) table found";
    QStringList seen;
    for (const ScriptRow& row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        // The script finds a browser by its program files; they tell which one it is.
        ASSERT_FALSE(row.files.isEmpty());
        const std::optional<QString> id = bundleIDForExecutable(row.files.first());
        ASSERT_TRUE(id) << row.files.first().toStdString() << " is no browser's program file";
        for (const QString& f : row.files)
            EXPECT_EQ(bundleIDForExecutable(f), id) << f.toStdString();
        const LinuxBrowser* browser = linuxBrowser(*id);
        ASSERT_TRUE(browser);
        EXPECT_FALSE(seen.contains(*id)) << "two rows for " << id->toStdString();
        seen.append(*id);

        EXPECT_EQ(setOf(row.commands), setOf(filled(browser->commands)));
        std::set<std::string> wholePaths;
        for (const ProgramFile& f : filled(browser->programFiles))
            if (f.suffix.empty())
                wholePaths.insert(text(f.prefix));
        EXPECT_EQ(setOf(row.files), wholePaths);
        EXPECT_EQ(row.folder.toStdString() + "/NativeMessagingHosts",
                  text(browser->nativeMessagingFolder));
        EXPECT_EQ(row.page.toStdString(), text(browser->extensionsPage));
    }

    // Firefox's own row: its hosts lie below the home folder.
    const qsizetype at = script.indexOf(QStringLiteral("\nfirefox=\""));
    ASSERT_GE(at, 0) << "no firefox=\"...\" row found";
    const QString line = script.mid(at + 10, script.indexOf(u'\n', at + 1) - at - 11);
    const QStringList fields = line.split(u'|');
    ASSERT_EQ(fields.size(), 5) << line.toStdString();
    const LinuxBrowser* firefox = linuxBrowser(QStringLiteral("org.mozilla.firefox"));
    ASSERT_TRUE(firefox);
    EXPECT_EQ(setOf(fields[1].split(u' ', Qt::SkipEmptyParts)), setOf(filled(firefox->commands)));
    std::set<std::string> firefoxFiles;
    for (const ProgramFile& f : filled(firefox->programFiles)) {
        // The snap's and the Flatpak's cannot be reached: the script leaves them out.
        if (f.suffix.empty() && !f.prefix.starts_with("/app/"))
            firefoxFiles.insert(text(f.prefix));
    }
    EXPECT_EQ(setOf(fields[2].split(u' ', Qt::SkipEmptyParts)), firefoxFiles);
    EXPECT_EQ(fields[3].toStdString(), text(firefox->nativeMessagingFolder));
    EXPECT_EQ(fields[4].toStdString(), text(firefox->extensionsPage));
    ASSERT_TRUE(
        script.contains(QStringLiteral("write_manifest \"$HOME/$folder\" allowed_extensions")));
    seen.append(QStringLiteral("org.mozilla.firefox"));
    EXPECT_EQ(setOf(seen), setOf(bridgedBundleIDs())) << "every browser with a Linux build";
}

} // namespace
