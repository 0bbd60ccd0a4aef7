#include "platform/linux/BrowserLaunchers.h"

#include "platform/linux/LinuxBrowsers.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QStringList strings(std::span<const std::string_view> items) {
    QStringList list;
    for (std::string_view item : items)
        list.append(toQString(item));
    return list;
}

// A path without a slash comes back whole: rfind gives npos, and npos + 1 wraps to 0.
std::string_view fileName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

std::optional<QString> bundleIDForWindowClass(const QByteArray& className) {
    if (className.isEmpty())
        return std::nullopt;
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        for (std::string_view known : filled(browser.windowClasses)) {
            if (className.compare(QByteArrayView(known.data(), qsizetype(known.size())),
                                  Qt::CaseInsensitive) == 0)
                return toQString(browser.bundleID);
        }
    }
    return std::nullopt;
}

bool isBrowserProgramName(const QString& baseName) {
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        for (const ProgramFile& file : filled(browser.programFiles)) {
            // An entry with a suffix has a varying folder in the middle, so its file name ends the
            // suffix; otherwise the prefix is the full path.
            const std::string_view name = fileName(file.suffix.empty() ? file.prefix : file.suffix);
            if (baseName == QLatin1String(name.data(), qsizetype(name.size())))
                return true;
        }
    }
    return false;
}

BrowserLauncher launcherFor(const QString& bundleID) {
    const LinuxBrowser* browser = linuxBrowser(bundleID);
    if (!browser)
        return {};
    return {strings(filled(browser->commands)), strings(filled(browser->launchers))};
}

namespace {
// The absolute folders of `searchPath`, or of $PATH when it is empty.
QStringList absoluteFolders(const QStringList& searchPath) {
    const QStringList given =
        searchPath.isEmpty()
            ? qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)
            : searchPath;
    QStringList folders;
    for (const QString& folder : given)
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    return folders;
}
} // namespace

QString findBrowserProgram(const QString& bundleID, const QStringList& searchPath,
                           const QString& rootDir) {
    const QStringList folders = absoluteFolders(searchPath);
    const BrowserLauncher launcher = launcherFor(bundleID);
    if (!folders.isEmpty()) {
        for (const QString& command : launcher.commands) {
            const QString found = QStandardPaths::findExecutable(command, folders);
            if (!found.isEmpty())
                return found;
        }
    }
    for (const QString& path : launcher.absolutePaths) {
        const QFileInfo info(rootDir + path);
        if (info.isFile() && info.isExecutable())
            return info.filePath();
    }
    return {};
}

bool startBrowserProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool openWithDesktopOpener(const QUrl& url, const QStringList& searchPath) {
    const QStringList folders = absoluteFolders(searchPath);
    const QString opener =
        folders.isEmpty() ? QString()
                          : QStandardPaths::findExecutable(QStringLiteral("xdg-open"), folders);
    return !opener.isEmpty() && startBrowserProgram(opener, {url.toString(QUrl::FullyEncoded)});
}

bool isBrowserTableID(const QString& bundleID) {
    return linuxBrowser(bundleID) != nullptr;
}
