// GIO's headers name a struct member "signals", which Qt's keywords would rename: they come
// first, and this file uses no Qt keywords.
#include <gio/gdesktopappinfo.h>

#include "platform/linux/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// From the build: the installed folders as seen from the installed bin folder, and the
// desktop's name for the program.
constexpr char kBinToData[] = BRISKO_BIN_TO_DATA;
constexpr char kBinToHost[] = BRISKO_BIN_TO_HOST;
constexpr char kDesktopEntry[] = BRISKO_APP_ID ".desktop";

QString folderOf(const QString& programFolder) {
    return programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
}

QString under(const QString& folder, const char* relative) {
    return QDir::cleanPath(folder + u'/' + QString::fromUtf8(relative));
}

bool hasExtension(const QString& dataFolder) {
    return QFileInfo(dataFolder + QStringLiteral("/browser-extension/manifest.json")).isFile();
}

bool isProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

} // namespace

namespace InstallLayout {

bool isInstalled(const QString& programFolder) {
    // Both, since a program in a subfolder of a build folder sees the build's staged share/
    // where an installed one sees its prefix's.
    const QString folder = folderOf(programFolder);
    return hasExtension(under(folder, kBinToData)) && isProgram(under(folder, kBinToHost));
}

QString dataFolder(const QString& programFolder) {
    const QString folder = folderOf(programFolder);
    if (isInstalled(folder))
        return under(folder, kBinToData);
    // The build stages what an install puts in share/ beside the program.
    const QString built = folder + QStringLiteral("/share/brisko-desk");
    return hasExtension(built) ? built : QString();
}

QString extensionFolder(const QString& programFolder) {
    const QString data = dataFolder(programFolder);
    return data.isEmpty() ? QString() : data + QStringLiteral("/browser-extension");
}

QString nativeHost(const QString& programFolder) {
    const QString folder = folderOf(programFolder);
    const QString host = isInstalled(folder) ? under(folder, kBinToHost)
                                             : folder + QStringLiteral("/brisko-native-host");
    return isProgram(host) ? host : QString();
}

QString desktopEntryProgram() {
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                 QString::fromLatin1(kDesktopEntry));
    if (entry.isEmpty())
        return {};
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(entry));
    if (!info)
        return {};
    QString program;
    // A user's copy that hides ours hides the program too.
    if (!g_desktop_app_info_get_is_hidden(info)) {
        if (const char* executable = g_app_info_get_executable(G_APP_INFO(info)))
            program = QFile::decodeName(executable);
    }
    g_object_unref(info);
    if (!program.isEmpty() && !QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    return isProgram(program) ? program : QString();
}

QString loginProgram() {
    const QString own = QCoreApplication::applicationFilePath();
    if (isInstalled())
        return own;
    const QString installed = desktopEntryProgram();
    return installed.isEmpty() ? own : installed;
}

} // namespace InstallLayout
