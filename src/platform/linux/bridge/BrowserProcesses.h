#pragma once

// Which browser an executable is, and which browsers of ours are running, from /proc.
// Plain QtCore: the native-messaging host uses it too.

#include <QString>
#include <QStringList>

#include <optional>

// The bundle identifier of the Chromium-family browser whose program file `path` is
// (as /proc/<pid>/exe reads; a " (deleted)" suffix after an update is allowed), or none.
std::optional<QString> bundleIDForExecutable(const QString& path);

// The bundle identifiers that have a Linux build the bridge can reach, in table order.
const QStringList& bridgedBundleIDs();
bool isBridgedBundleID(const QString& bundleID);

// The running browsers of this user. Implementations are thread-safe.
class BrowserProcessInfo {
public:
    virtual ~BrowserProcessInfo();
    // Seconds since the oldest running process of that browser started; none when it
    // does not run.
    virtual std::optional<double> runningFor(const QString& bundleID) const = 0;
    bool isRunning(const QString& bundleID) const { return runningFor(bundleID).has_value(); }
    // The browser that started the native host `hostPid` (its parent), when that is a
    // process of the browser `bundleID`: its pid. None for anything else.
    virtual std::optional<qint64> browserOfHost(qint64 hostPid, const QString& bundleID) const = 0;
};

// Reads /proc on every call; only this user's processes count.
class ProcBrowserProcesses : public BrowserProcessInfo {
public:
    explicit ProcBrowserProcesses(QString procRoot = QStringLiteral("/proc"));
    std::optional<double> runningFor(const QString& bundleID) const override;
    std::optional<qint64> browserOfHost(qint64 hostPid, const QString& bundleID) const override;

private:
    QString m_procRoot;
};
