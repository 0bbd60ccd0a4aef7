/*
 * Keeps a JSON description in the folder of each installed browser that supports it, so that the
 * browser can start our native host. keepForThisProgram() finds the host and hands it to
 * keepForInstalledBrowsers(), which walks the browser table and calls keep() once per folder.
 * keep() looks at what is there first and writes only when the place is free or holds an ordinary
 * writable file that does not match. The file on disk is the only state, so repeated runs settle
 * on Kept.
 */
#include "platform/linux/bridge/NativeHostManifests.h"

#include "platform/linux/InstallLayout.h"
#include "platform/linux/LinuxBrowsers.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace NativeHostManifests {

namespace {

// A description is a few hundred bytes; anything much bigger is not one of ours.
constexpr qint64 kMaxManifest = 64 * 1024;

// Reads errno, so it has to be called before any other call that may change it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Where a description of that kind lists the extensions that may start the host, and ours
// as it lists it.
QLatin1String allowedKey(HostManifestKind kind) {
    return kind == HostManifestKind::allowedExtensions ? QLatin1String("allowed_extensions")
                                                       : QLatin1String("allowed_origins");
}

QLatin1String ourExtension(HostManifestKind kind) {
    return kind == HostManifestKind::allowedExtensions ? QLatin1String(bridge::kFirefoxExtensionId)
                                                       : QLatin1String(bridge::kExtensionOrigin);
}

// The description at `path` (a link followed) is ours, of that kind, and names `host`.
bool namesHost(const QString& path, HostManifestKind kind, const QString& host) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxManifest)
        return false;
    const QJsonObject manifest = QJsonDocument::fromJson(file.read(kMaxManifest)).object();
    return manifest.value(QLatin1String("name")).toString() == QLatin1String(bridge::kHostName) &&
           manifest.value(QLatin1String("path")).toString() == host &&
           manifest.value(QLatin1String("type")).toString() == QLatin1String("stdio") &&
           manifest.value(allowedKey(kind)).toArray().contains(ourExtension(kind));
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString defaultConfigHome() {
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative path.
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString fileName() {
    return QLatin1String(bridge::kHostName) + QStringLiteral(".json");
}

// namesHost() compares all of these fields but the description text. A change to that text alone
// therefore leaves existing files as they are, whereas a new field that matters has to be checked
// there too.
QByteArray manifest(HostManifestKind kind, const QString& host) {
    const QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(bridge::kHostName)},
        {QStringLiteral("description"),
         QStringLiteral("Brisko: reads and closes the active tab for the desk guard")},
        {QStringLiteral("path"), host},
        {QStringLiteral("type"), QStringLiteral("stdio")},
        {allowedKey(kind), QJsonArray{ourExtension(kind)}},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

Outcome keep(const QString& folder, HostManifestKind kind, const QString& host, QString* why) {
    // Lets the code below set a reason without asking each time whether the caller wants one. It
    // is cleared first, so that Written and Kept leave it empty even if the caller's string was
    // used before.
    QString ignored;
    QString& reason = why ? *why : ignored;
    reason.clear();
    const QString path = folder + u'/' + fileName();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat() and not stat(), so that a link is seen as a link. Otherwise the write further down
    // would be judged by the file the link leads to.
    if (lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Someone's own arrangement (a dotfile set-up, say): fine when it leads to ours.
            if (namesHost(path, kind, host))
                return Outcome::Kept;
            reason = QStringLiteral("it is a link to %1").arg(QFileInfo(path).symLinkTarget());
            return Outcome::LeftAlone;
        }
        if (S_ISDIR(st.st_mode)) {
            reason = QStringLiteral("a folder of that name is in the way");
            return Outcome::LeftAlone;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = QStringLiteral("it is not a plain file");
            return Outcome::LeftAlone;
        }
        // This comes before the read-only test: a read-only file that is already right is Kept and
        // causes no warning.
        if (namesHost(path, kind, host))
            return Outcome::Kept;
        // Made read-only on purpose: the owner's word, even where we could replace it.
        if (!(st.st_mode & S_IWUSR)) {
            reason = QStringLiteral("it is read-only");
            return Outcome::LeftAlone;
        }
    } else if (errno != ENOENT) {
        // Only a missing file or folder (ENOENT) lets the write go ahead. Anything else, such as a
        // folder we may not search, leaves unknown what is there, so nothing is written.
        reason = systemError();
        return Outcome::Failed;
    }

    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("its folder cannot be made");
        return Outcome::Failed;
    }
    // The file is replaced by a rename, which depends on the folder's permissions and not on the
    // file's. The owner's write bit is tested by itself because a privileged user could write in
    // spite of it.
    if (stat(QFile::encodeName(folder).constData(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
        reason = QStringLiteral("its folder is read-only");
        return Outcome::LeftAlone;
    }
    // A file of its own beside the old one, then renamed over it: a browser reads either the
    // old description or the new one, never half of one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return Outcome::Failed;
    }
    // Gives the file the same mode whatever the umask or the mode of the file it replaces. Done
    // before commit(), so the final name never shows the new text with another mode.
    fchmod(file.handle(), 0644);
    const QByteArray text = manifest(kind, host);
    // commit() does the rename. On a short write it is not reached, the temporary file is
    // discarded with `file`, and the old description stays.
    if (file.write(text) != text.size() || !file.commit()) {
        reason = file.errorString();
        return Outcome::Failed;
    }
    return Outcome::Written;
}

bool isInstalled(const LinuxBrowser& browser) {
    // A snap's program files are only reachable through its launcher.
    for (const ProgramFile& file : filled(browser.programFiles))
        if (file.suffix.empty() && isExecutableFile(toQString(file.prefix)))
            return true;
    for (std::string_view launcher : filled(browser.launchers))
        if (isExecutableFile(toQString(launcher)))
            return true;
    for (std::string_view command : filled(browser.commands))
        if (!QStandardPaths::findExecutable(toQString(command)).isEmpty())
            return true;
    return false;
}

std::vector<Kept>
keepForInstalledBrowsers(const QString& host, const UserFolders& below,
                         const std::function<bool(const LinuxBrowser&)>& installed) {
    const QString home = below.home.isEmpty() ? QDir::homePath() : below.home;
    const QString configHome = below.configHome.isEmpty() ? defaultConfigHome() : below.configHome;
    std::vector<Kept> done;
    QStringList folders;
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        // `installed` is asked last, so the disk is searched only for rows that have a Linux build
        // and a folder to write to.
        if (!browser.hasLinuxBuild() || browser.nativeMessagingFolder.empty() ||
            !installed(browser))
            continue;
        const QString folder =
            (browser.nativeMessagingBelow == LinuxBrowser::HostsBelow::home ? home : configHome) +
            u'/' + toQString(browser.nativeMessagingFolder);
        // Two rows never share a folder today; if they did, once is enough.
        if (folders.contains(folder))
            continue;
        // Noted before keep() runs, whatever comes of it: for a shared folder the first row in the
        // table decides which kind of description is written.
        folders << folder;
        Kept kept{folder + u'/' + fileName(), Outcome::Failed, {}};
        kept.outcome = keep(folder, browser.hostManifest, host, &kept.why);
        done.push_back(std::move(kept));
    }
    return done;
}

void keepForThisProgram() {
    const QString host = InstallLayout::nativeHost();
    // Without this return every installed browser would get a description with an empty program
    // path, in place of one that may still work.
    if (host.isEmpty()) {
        qWarning("brisko: the browsers' helper (brisko-native-host) is not where it belongs "
                 "beside the program, so no browser can reach Brisko");
        return;
    }
    // Written and Kept pass in silence; the other two outcomes carry the reason that keep() gave.
    for (const Kept& kept : keepForInstalledBrowsers(host)) {
        if (kept.outcome == Outcome::LeftAlone)
            qWarning("brisko: left %s as it is (%s); that browser may not reach Brisko",
                     qUtf8Printable(kept.path), qUtf8Printable(kept.why));
        else if (kept.outcome == Outcome::Failed)
            qWarning("brisko: could not write %s (%s); that browser cannot reach Brisko",
                     qUtf8Printable(kept.path), qUtf8Printable(kept.why));
    }
}

} // namespace NativeHostManifests
