// browser-files: what an install for every user of the computer puts in the browsers' own
// folders, made from the one table of the browsers' Linux facts (LinuxBrowsers.h).
//
//   browser-files stage <folder> <data folder> <host> <xpi>
//       Writes below <folder>, as it will sit below the root: our host's description for the
//       Chromium family, naming <host>, in <data folder>/native-messaging-hosts; in each
//       browser's system folder of host descriptions outside /etc (Firefox's below
//       /usr/lib/mozilla), the description of that browser's kind itself; and our extension in
//       each browser folder that loads one for every user: a link to
//       <data folder>/browser-extension where unpacked folders are loaded, a copy of <xpi>
//       named by our add-on id where packed ones are.
//   browser-files scripts <folder> <data folder>
//       Writes the Debian package's postinst and postrm, which link the Chromium family's
//       description into each browser's folder under /etc (files there would have to be
//       configuration files, which outlive the package's removal) and take the links away
//       again. Everything outside /etc is the package's own and goes with it.

#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/NativeHostManifests.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kExtensionEntry[] = "brisko-desk";

bool fail(const QString& what) {
    std::fprintf(stderr, "browser-files: %s\n", qPrintable(what));
    return false;
}

bool write(const QString& path, const QByteArray& data, QFile::Permissions mode) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.setPermissions(mode))
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

bool link(const QString& path, const QString& target) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    QFile::remove(path);
    if (symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("cannot link %1 to %2").arg(path, target));
    return true;
}

QString manifestIn(const QString& dataFolder) {
    return dataFolder + QStringLiteral("/native-messaging-hosts/") +
           NativeHostManifests::fileName();
}

bool isUnderEtc(const QString& folder) {
    return folder.startsWith(QLatin1String("/etc/"));
}

struct HostsFolder {
    QString folder;
    HostManifestKind kind;
};

// The table's system folders of host descriptions, each once with the kind its browsers read.
// The links under /etc all lead to the Chromium family's description.
bool systemHostsFolders(std::vector<HostsFolder>* list) {
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        const QString folder = toQString(browser.systemNativeMessagingFolder);
        if (folder.isEmpty())
            continue;
        const auto same = std::find_if(list->begin(), list->end(),
                                       [&](const HostsFolder& f) { return f.folder == folder; });
        if (same != list->end()) {
            if (same->kind != browser.hostManifest)
                return fail(QStringLiteral("%1 would need two kinds of description").arg(folder));
            continue;
        }
        if (isUnderEtc(folder) && browser.hostManifest != HostManifestKind::allowedOrigins)
            return fail(QStringLiteral("%1 is under /etc but takes Firefox's kind").arg(folder));
        list->push_back({folder, browser.hostManifest});
    }
    return true;
}

bool copy(const QString& from, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    QFile::remove(path);
    if (!QFile::copy(from, path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                         QFile::ReadOther))
        return fail(QStringLiteral("cannot copy %1 to %2").arg(from, path));
    return true;
}

bool stage(const QString& root, const QString& dataFolder, const QString& host,
           const QString& xpi) {
    const QFile::Permissions readable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!write(root + manifestIn(dataFolder),
               NativeHostManifests::manifest(HostManifestKind::allowedOrigins, host), readable))
        return false;
    std::vector<HostsFolder> hosts;
    if (!systemHostsFolders(&hosts))
        return false;
    for (const HostsFolder& f : hosts) {
        if (!isUnderEtc(f.folder) &&
            !write(root + f.folder + u'/' + NativeHostManifests::fileName(),
                   NativeHostManifests::manifest(f.kind, host), readable))
            return false;
    }
    // Links within /usr are relative, as Debian has them.
    const QString extension = dataFolder + QStringLiteral("/browser-extension");
    QStringList done;
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        const QString folder = toQString(browser.systemExtensionsFolder);
        if (folder.isEmpty() || done.contains(folder))
            continue;
        done << folder;
        if (browser.systemExtensionForm == LinuxBrowser::ExtensionForm::packedById) {
            // Named by our add-on id, which only Firefox's kind of browser knows us by.
            if (browser.hostManifest != HostManifestKind::allowedExtensions)
                return fail(QStringLiteral("%1 takes a packed extension but has no add-on id")
                                .arg(toQString(browser.bundleID)));
            if (!copy(xpi, root + folder + u'/' + QLatin1String(bridge::kFirefoxExtensionId) +
                               QStringLiteral(".xpi")))
                return false;
        } else if (!link(root + folder + u'/' + QLatin1String(kExtensionEntry),
                         QDir(folder).relativeFilePath(extension))) {
            return false;
        }
    }
    return true;
}

bool scripts(const QString& out, const QString& dataFolder) {
    std::vector<HostsFolder> hosts;
    if (!systemHostsFolders(&hosts))
        return false;
    QStringList etc;
    for (const HostsFolder& f : hosts)
        if (isUnderEtc(f.folder))
            etc << f.folder;
    const QString common =
        QStringLiteral("set -e\n"
                       "\n"
                       "# Made from the browser table at build time; no folder has a space.\n"
                       "folders=\"%1\"\n"
                       "manifest=\"%2\"\n"
                       "name=\"%3\"\n"
                       "# The folders postinst made, for postrm to take away again.\n"
                       "made=\"$DPKG_ROOT/var/lib/brisko-desk/made-folders\"\n")
            .arg(etc.join(u' '), manifestIn(dataFolder), NativeHostManifests::fileName());
    const QString postinst =
        QStringLiteral(
            "#!/bin/sh\n"
            "# Tells the browsers that read native-messaging hosts from /etc where Brisko's\n"
            "# host is: a link to the package's description in each of their folders.\n") +
        common +
        QStringLiteral(
            "\n"
            "make_folder() {\n"
            "    [ -d \"$1\" ] && return 0\n"
            "    make_folder \"$(dirname \"$1\")\"\n"
            "    mkdir \"$1\"\n"
            "    mkdir -p \"$(dirname \"$made\")\"\n"
            "    echo \"$1\" >>\"$made\"\n"
            "}\n"
            "\n"
            "if [ \"$1\" = configure ]; then\n"
            "    for folder in $folders; do\n"
            "        link=\"$DPKG_ROOT$folder/$name\"\n"
            "        # An administrator's own file or link of that name stays as it is.\n"
            "        if [ -e \"$link\" ] || [ -L \"$link\" ]; then\n"
            "            continue\n"
            "        fi\n"
            "        make_folder \"$DPKG_ROOT$folder\"\n"
            "        ln -s \"$manifest\" \"$link\"\n"
            "    done\n"
            "fi\n"
            "\n"
            "exit 0\n");
    const QString postrm =
        QStringLiteral(
            "#!/bin/sh\n"
            "# Takes away the links postinst made, and the folders it made for them.\n") +
        common +
        QStringLiteral(
            "\n"
            "case \"$1\" in\n"
            "remove | purge)\n"
            "    for folder in $folders; do\n"
            "        link=\"$DPKG_ROOT$folder/$name\"\n"
            "        if [ -L \"$link\" ] && [ \"$(readlink \"$link\")\" = \"$manifest\" ]; then\n"
            "            rm -f \"$link\"\n"
            "        fi\n"
            "    done\n"
            "    if [ -f \"$made\" ]; then\n"
            "        # The deepest first; a folder that holds something else stays.\n"
            "        sort -r \"$made\" | while read -r folder; do\n"
            "            rmdir \"$folder\" 2>/dev/null || true\n"
            "        done\n"
            "        rm -f \"$made\"\n"
            "        rmdir \"$(dirname \"$made\")\" 2>/dev/null || true\n"
            "    fi\n"
            "    ;;\n"
            "esac\n"
            "\n"
            "exit 0\n");
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther;
    return write(out + QStringLiteral("/postinst"), postinst.toUtf8(), executable) &&
           write(out + QStringLiteral("/postrm"), postrm.toUtf8(), executable);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("stage"))
        return stage(args[2], args[3], args[4], args[5]) ? 0 : 1;
    if (args.size() == 4 && args[1] == QLatin1String("scripts"))
        return scripts(args[2], args[3]) ? 0 : 1;
    std::fprintf(stderr, "usage: browser-files stage <folder> <data folder> <host> <xpi>\n"
                         "       browser-files scripts <folder> <data folder>\n");
    return 2;
}
