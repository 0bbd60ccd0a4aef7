#include "platform/linux/bridge/BrowserProcesses.h"

#include "platform/linux/LinuxBrowsers.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool matches(const ProgramFile& file, const QString& path) {
    const QLatin1String prefix(file.prefix.data(), qsizetype(file.prefix.size()));
    if (file.suffix.empty())
        return path == prefix;
    const QLatin1String suffix(file.suffix.data(), qsizetype(file.suffix.size()));
    if (!path.startsWith(prefix) || !path.endsWith(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return false;
    // Exactly one folder (the snap's revision) between them.
    const QStringView middle =
        QStringView(path).mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    return !middle.contains(u'/');
}

std::optional<double> readUptime(const QString& procRoot) {
    QFile file(procRoot + QStringLiteral("/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double value = file.readLine(64).split(' ').value(0).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The process's start in seconds after boot (field 22 of its stat line).
std::optional<double> startTime(const QString& procDir) {
    QFile file(procDir + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.read(4096);
    // The command name in parentheses may hold spaces; the fields follow the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields[19].toULongLong(&ok);
    const long hertz = sysconf(_SC_CLK_TCK);
    if (!ok || hertz <= 0)
        return std::nullopt;
    return double(ticks) / double(hertz);
}

} // namespace

std::optional<QString> bundleIDForExecutable(const QString& path) {
    QString clean = path;
    if (clean.endsWith(QLatin1String(" (deleted)")))
        clean.chop(10);
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        for (const ProgramFile& file : filled(browser.programFiles)) {
            if (matches(file, clean))
                return toQString(browser.bundleID);
        }
    }
    return std::nullopt;
}

const QStringList& bridgedBundleIDs() {
    static const QStringList ids = [] {
        QStringList list;
        for (const LinuxBrowser& browser : kLinuxBrowsers) {
            if (browser.hasLinuxBuild())
                list.append(toQString(browser.bundleID));
        }
        return list;
    }();
    return ids;
}

bool isBridgedBundleID(const QString& bundleID) {
    return bridgedBundleIDs().contains(bundleID);
}

BrowserProcessInfo::~BrowserProcessInfo() = default;

ProcBrowserProcesses::ProcBrowserProcesses(QString procRoot) : m_procRoot(std::move(procRoot)) {}

std::optional<double> ProcBrowserProcesses::runningFor(const QString& bundleID) const {
    if (!isBridgedBundleID(bundleID))
        return std::nullopt;
    const QByteArray root = QFile::encodeName(m_procRoot);
    DIR* dir = opendir(root.constData());
    if (!dir)
        return std::nullopt;
    const uid_t uid = getuid();
    bool found = false;
    std::optional<double> oldest;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name))
            continue;
        const QByteArray procDir = root + '/' + name;
        struct stat st {};
        if (stat(procDir.constData(), &st) != 0 || st.st_uid != uid)
            continue;
        char target[4096];
        const ssize_t n = readlink((procDir + "/exe").constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const auto id = bundleIDForExecutable(QFile::decodeName(QByteArray(target, n)));
        if (!id || *id != bundleID)
            continue;
        found = true;
        const auto started = startTime(QFile::decodeName(procDir));
        if (started && (!oldest || *started < *oldest))
            oldest = started;
    }
    closedir(dir);
    if (!found)
        return std::nullopt;
    // Without a readable start time it counts as long running, never as just started.
    constexpr double kLongAgo = 1e9;
    const auto now = readUptime(m_procRoot);
    if (!oldest || !now)
        return kLongAgo;
    return std::max(0.0, *now - *oldest);
}
