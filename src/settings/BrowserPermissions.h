#pragma once

#include "guard/Browser.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class BrowserScript;
class Clock;
class IdleTime;
class RepeatingTimer;
class Scheduler;
class Workspace;

// What a browser's row offers, by what we know of it.
enum class PermissionControl { allowed, fix, open, allow };

// The installed browsers and whether the cat can see each, kept current while the list is on
// screen. Questions run off the main thread, one poll at a time per browser; an answer older
// than the latest "Allow…" is dropped, and answers that come after the list is gone touch
// nothing (an ask's usage event is still handed over).
class BrowserPermissions : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollInterval = 2.0;
    // After a launch: how often to look whether the browser runs yet, for how long at most,
    // and how long after it came up to ask.
    static constexpr double kLaunchCheckInterval = 0.5;
    static constexpr double kLaunchWaitLimit = 10.0;
    static constexpr double kAskAfterLaunch = 1.5;

    BrowserPermissions(BrowserScript& script, Workspace& workspace, Scheduler& scheduler,
                       QObject* parent = nullptr);
    ~BrowserPermissions() override;

    // The rows: installed browsers in table order, without Safari Technology Preview.
    const QList<Browser>& shown() const { return m_shown; }
    std::optional<AutomationState> state(const QString& bundleID) const;
    PermissionControl control(const QString& bundleID) const;
    static PermissionControl controlFor(std::optional<AutomationState> state);
    static QString controlText(PermissionControl control, const QString& browserName);

    // On screen: refreshes now and every 2 s until stop().
    void start();
    void stop();
    bool isPolling() const { return m_timer != nullptr; }

    // Looks at the installed browsers again and queries each one not already being asked.
    void refresh();
    // "Allow…": asks, showing the platform's prompt where it has one; where the answer is that
    // the browser runs but cannot be seen, opens our help page on letting it in.
    void ask(const QString& bundleID);
    // "Open <name>": starts the browser and asks once it runs.
    void open(const QString& bundleID);
    // With the user's input time, a browser that comes forward again by itself after the
    // front was taken back from it is sent back again; without, only its first time.
    void setInputWatch(const Clock* clock, const IdleTime* idle);
    // "Fix…": our help page on letting the browser in.
    void fix();
    // The row's button.
    void act(const QString& bundleID);

signals:
    void browsersChanged();
    void stateChanged(const QString& bundleID);
    // The browser "Open" started came to the front over our window, which was in front when
    // the user pressed it: the list's window takes the front back, so the browser ends up
    // behind it as if it had started there.
    void launchedInFront(const QString& bundleID);

private:
    void store(const QString& bundleID, AutomationState state);
    void waitForLaunch(const QString& bundleID, double waited);
    void watchFront(const QString& bundleID);

    BrowserScript& m_script;
    Workspace& m_workspace;
    Scheduler& m_scheduler;
    QList<Browser> m_shown;
    QHash<QString, AutomationState> m_states;
    // Browsers whose poll has not answered yet.
    QSet<QString> m_polling;
    // Counts the asks per browser; a poll or ask answer counts only for the latest.
    QHash<QString, int> m_asks;
    std::unique_ptr<RepeatingTimer> m_timer;
    // Watches the front after a launch; one launch at a time.
    QMetaObject::Connection m_frontWatch;
    int m_launches = 0;
    const Clock* m_clock = nullptr;
    const IdleTime* m_idle = nullptr;
    // When the front was last taken back; none before the first time.
    std::optional<double> m_tookBackAt;
};
