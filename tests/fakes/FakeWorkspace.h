/*
 * Stands in for the desktop in tests: queries return what the test has set, and requests to open
 * or launch are logged before their outcome is worked out, so refused ones are logged too. Signals
 * go out only through the activate and emit methods; changing the state with a setter is silent.
 */
#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QSet>
#include <QStringList>

// A desktop set by hand: the frontmost application, our pid, the installed bundle
// identifiers. Opened addresses are logged; the notices are sent when the test says.
class FakeWorkspace : public Workspace {
public:
    struct Opened {
        QUrl url;
        std::optional<QString> bundleID;
    };

    std::optional<RunningApp> frontmost() const override { return m_frontmost; }
    qint64 ownPid() const override { return m_ownPid; }
    bool isInstalled(const QString& bundleID) const override {
        // Counted even in this const query, hence the mutable counter, so a test can tell how
        // often the code under test asks.
        ++m_installedQueries;
        return m_installed.contains(bundleID);
    }
    bool openUrl(const QUrl& url, const std::optional<QString>& bundleID = {}) override {
        m_opened.push_back({url, bundleID});
        return m_openSucceeds;
    }

    bool launch(const QString& bundleID) override {
        m_launched.push_back(bundleID);
        // Both conditions must hold: with the default switch, launching a bundle that was never
        // installed still returns false, though it is logged.
        return m_launchSucceeds && m_installed.contains(bundleID);
    }

    void setFrontmost(const std::optional<RunningApp>& app) { m_frontmost = app; }
    void setFrontmost(qint64 pid, const std::optional<QString>& bundleID) {
        m_frontmost = RunningApp{pid, bundleID};
    }
    void setOwnPid(qint64 pid) { m_ownPid = pid; }
    void setInstalled(const QSet<QString>& bundleIDs) { m_installed = bundleIDs; }
    void install(const QString& bundleID) { m_installed.insert(bundleID); }
    void uninstall(const QString& bundleID) { m_installed.remove(bundleID); }
    void setOpenSucceeds(bool succeeds) { m_openSucceeds = succeeds; }
    void setLaunchSucceeds(bool succeeds) { m_launchSucceeds = succeeds; }
    const QStringList& launched() const { return m_launched; }

    // Makes the app frontmost and sends the activation notice, as the desktop does.
    void activate(const std::optional<RunningApp>& app) {
        // Set before the signal, so a directly connected slot that calls frontmost() already sees
        // the new app.
        m_frontmost = app;
        emit appActivated(app);
    }
    // Sends the notice alone; frontmost() keeps its old value, which allows a notice that
    // disagrees with the state.
    void emitAppActivated(const std::optional<RunningApp>& app) { emit appActivated(app); }
    void emitDidWake() { emit didWake(); }
    void emitScreensDidSleep() { emit screensDidSleep(); }
    void emitScreensDidWake() { emit screensDidWake(); }

    const QList<Opened>& opened() const { return m_opened; }
    void clearOpened() { m_opened.clear(); }
    int installedQueries() const { return m_installedQueries; }

private:
    std::optional<RunningApp> m_frontmost;
    qint64 m_ownPid = 4242;
    QSet<QString> m_installed;
    bool m_openSucceeds = true;
    QList<Opened> m_opened;
    bool m_launchSucceeds = true;
    QStringList m_launched;
    mutable int m_installedQueries = 0;
};
