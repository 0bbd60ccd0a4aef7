#include "platform/linux/bridge/BrowserProcesses.h"

#include "platform/linux/LinuxBrowsers.h"

#include <QDir>
#include <QFile>
#include <QHash>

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

// The fields of a process's stat line after its command name, which is in parentheses
// and may hold spaces; fields[0] is field 3 (the state).
QList<QByteArray> statFields(const QByteArray& procDir) {
    QFile file(QFile::decodeName(procDir + "/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).split(' ');
}

// The parent's pid (field 4), or 0.
qint64 parentOf(const QByteArray& procDir) {
    const QList<QByteArray> fields = statFields(procDir);
    bool ok = false;
    const qint64 parent = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    return ok ? parent : 0;
}

std::optional<QString> executableOf(const QByteArray& procDir) {
    char target[4096];
    const ssize_t n = readlink((procDir + "/exe").constData(), target, sizeof target - 1);
    if (n <= 0)
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, n));
}

// The process's start in seconds after boot (field 22 of its stat line).
std::optional<double> startTime(const QString& procDir) {
    const QList<QByteArray> fields = statFields(QFile::encodeName(procDir));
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

ProcBrowserProcesses::ProcBrowserProcesses(QString procRoot, std::optional<Desktop> desktop)
    : m_procRoot(std::move(procRoot)), m_desktop(std::move(desktop)) {}

std::optional<double> ProcBrowserProcesses::runningFor(const QString& bundleID) const {
    if (!isBridgedBundleID(bundleID))
        return std::nullopt;
    const QByteArray root = QFile::encodeName(m_procRoot);
    DIR* dir = opendir(root.constData());
    if (!dir)
        return std::nullopt;
    struct Process {
        qint64 parent = 0;
        std::optional<double> started;
    };
    QHash<qint64, Process> processes;
    const uid_t uid = getuid();
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name))
            continue;
        const QByteArray procDir = root + '/' + name;
        struct stat st {};
        if (stat(procDir.constData(), &st) != 0 || st.st_uid != uid)
            continue;
        const auto executable = executableOf(procDir);
        const auto id = executable ? bundleIDForExecutable(*executable) : std::nullopt;
        if (!id || *id != bundleID)
            continue;
        processes.insert(QByteArray(name).toLongLong(),
                         {parentOf(procDir), startTime(QFile::decodeName(procDir))});
    }
    closedir(dir);

    // A browser's helpers go with the process that started them: only that one has its
    // windows, and only its desktop tells.
    DesktopCheck desktop(ours(), m_procRoot);
    QHash<qint64, bool> onDesktop;
    bool found = false;
    std::optional<double> oldest;
    for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
        qint64 top = it.key();
        for (int hops = 0; hops < 64 && processes.contains(processes[top].parent); ++hops)
            top = processes[top].parent;
        if (!onDesktop.contains(top))
            onDesktop.insert(top, desktop.holds(top));
        if (!onDesktop[top])
            continue;
        found = true;
        if (it->started && (!oldest || *it->started < *oldest))
            oldest = it->started;
    }
    if (!found)
        return std::nullopt;
    // Without a readable start time it counts as long running, never as just started.
    constexpr double kLongAgo = 1e9;
    const auto now = readUptime(m_procRoot);
    if (!oldest || !now)
        return kLongAgo;
    return std::max(0.0, *now - *oldest);
}

std::optional<qint64> ProcBrowserProcesses::browserOfHost(qint64 hostPid,
                                                          const QString& bundleID) const {
    if (hostPid <= 0 || !isBridgedBundleID(bundleID))
        return std::nullopt;
    const QByteArray root = QFile::encodeName(m_procRoot);
    const qint64 parent = parentOf(root + '/' + QByteArray::number(hostPid));
    if (parent <= 1 || !isProcessOf(parent, bundleID))
        return std::nullopt;
    DesktopCheck desktop(ours(), m_procRoot);
    if (!desktop.holds(browserRoot(parent, bundleID)))
        return std::nullopt;
    return parent;
}

Desktop ProcBrowserProcesses::ours() const {
    return m_desktop.value_or(Desktop::ofThisProcess());
}

bool ProcBrowserProcesses::isProcessOf(qint64 pid, const QString& bundleID) const {
    const QByteArray procDir = QFile::encodeName(m_procRoot) + '/' + QByteArray::number(pid);
    struct stat st {};
    if (stat(procDir.constData(), &st) != 0 || st.st_uid != getuid())
        return false;
    const auto executable = executableOf(procDir);
    return executable && bundleIDForExecutable(*executable) == bundleID;
}

qint64 ProcBrowserProcesses::browserRoot(qint64 pid, const QString& bundleID) const {
    const QByteArray root = QFile::encodeName(m_procRoot);
    for (int hops = 0; hops < 64; ++hops) {
        const qint64 parent = parentOf(root + '/' + QByteArray::number(pid));
        if (parent <= 1 || !isProcessOf(parent, bundleID))
            break;
        pid = parent;
    }
    return pid;
}
