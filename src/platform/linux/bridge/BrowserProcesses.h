#pragma once

// Which browser an executable is, and which browsers of ours are running, from /proc.
// Plain QtCore: the native-messaging host uses it too.

#include "platform/linux/bridge/Desktops.h"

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
    // process of the browser `bundleID` on this desktop: its pid. None for anything else.
    virtual std::optional<qint64> browserOfHost(qint64 hostPid, const QString& bundleID) const = 0;
};

// Reads /proc on every call; only this user's processes on this desktop count. The desktop
// is ours as our environment names it at each call, unless one is given.
class ProcBrowserProcesses : public BrowserProcessInfo {
public:
    explicit ProcBrowserProcesses(QString procRoot = QStringLiteral("/proc"),
                                  std::optional<Desktop> desktop = std::nullopt);
    std::optional<double> runningFor(const QString& bundleID) const override;
    std::optional<qint64> browserOfHost(qint64 hostPid, const QString& bundleID) const override;

private:
    Desktop ours() const;
    bool isProcessOf(qint64 pid, const QString& bundleID) const;
    // The first process up from `pid` whose parent is no process of that browser: the one
    // that shows its windows (renderers and helpers show none).
    qint64 browserRoot(qint64 pid, const QString& bundleID) const;

    QString m_procRoot;
    std::optional<Desktop> m_desktop;
};
