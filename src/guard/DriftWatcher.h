#pragma once

#include "guard/Browser.h"
#include "model/SiteRule.h"
#include "platform/Geometry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BrowserScript;
class Clock;
class DeskSettings;
class DeskStats;
class FocusSession;
class RepeatingTimer;
class Scheduler;
class ScreenGeometry;
class Workspace;

// One page under a rule, as reported to the cat.
struct Drift {
    Browser browser;
    qint64 pid = 0;
    TabInfo tab;
    QString ruleName;
    std::optional<QUuid> ruleID; // absent only for the cat's practice run
    RuleScope scope = RuleScope::Always;
    std::optional<Rect> window;    // the browser's front window
    std::optional<Point> tabPoint; // absent whenever `window` is

    friend bool operator==(const Drift&, const Drift&) = default;
};

// Computed on demand, never stored.
enum class GuardStatus { guarding, focus, off };

// The guard loop: once a second it looks at the frontmost browser's active tab, reports a
// page under a rule as a drift, tells when it goes away, and closes it at the cat's swat.
class DriftWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollInterval = 1.0;
    static constexpr double kPollTolerance = 0.2;
    // Gives the newly active application a moment to bring its window forward.
    static constexpr double kActivationDelay = 0.4;
    static constexpr double kAfterCloseDelay = 2.5;
    // How long an answer other than granted is trusted before we ask again.
    static constexpr double kPermissionCacheAge = 5.0;
    // Consecutive failed reads that end the current drift.
    static constexpr int kFailuresBeforeClear = 3;

    DriftWatcher(DeskSettings& settings, DeskStats& stats, FocusSession& focus,
                 BrowserScript& script, ScreenGeometry& geometry, Workspace& workspace,
                 Scheduler& scheduler, const Clock& clock, QObject* parent = nullptr);
    ~DriftWatcher() override;

    // A new page under a rule (another address or another browser than the current drift).
    std::function<void(const Drift&)> onDrift;
    // The current drift ended; true when the user moved away by himself.
    std::function<void(bool userMovedAway)> onClear;
    // A browser denies automation; once per browser until a later read of it succeeds.
    std::function<void(const Browser&)> onPermissionProblem;
    // A tab was closed at the swat.
    std::function<void(const Drift&)> onClosed;

    GuardStatus status() const;
    bool isGuarding() const;

    // The poll timer and the activation observer. No poll runs here.
    void start();
    // One poll. It ends when the browser has answered the tab read, or its time is up; the
    // event loop runs on meanwhile. A poll asked for while one runs (waiting for the
    // browser, or from inside a callback or the modal permission alert) returns at once.
    void tick();
    // A poll is under way.
    bool polling() const { return m_polling; }
    // The rule that applies to the tab now, if any.
    std::optional<SiteRule> evaluate(const TabInfo& tab) const;
    // The cached answer, or a fresh one; starts the consent prompt for a browser never asked.
    AutomationState automationState(const Browser& browser);
    // At the swat: reads the tab again and closes it if a rule still applies. The close
    // comes once the browser has answered, through onClosed; `done`, when given, learns
    // whether the tab was closed.
    void closeIfStillDrifting(const Drift& drift, std::function<void(bool closed)> done = {});
    // Ends the current drift; nothing when there is none.
    void clear(bool userMovedAway);

    // The drift last reported. The cat sets it to none when a chase ends, so that a page
    // still open is reported anew.
    const std::optional<Drift>& current() const { return m_current; }
    void setCurrent(std::optional<Drift> drift) { m_current = std::move(drift); }
    // Consecutive failed tab reads; only a successful read resets it.
    int readFailures() const { return m_readFailures; }

private:
    struct Permission {
        AutomationState state;
        double at; // uptime
    };

    // Steps of the poll until the read, and after it; `finishPoll` ends the poll.
    void poll();
    void pollRead(const Browser& browser, qint64 pid, const std::optional<TabInfo>& tab);
    void finishPoll();
    void askInBackground(const Browser& browser);
    // The swat's close went through: count it and report it.
    void closed(const Drift& drift, const TabInfo& fresh, const SiteRule& rule);

    DeskSettings& m_settings;
    DeskStats& m_stats;
    FocusSession& m_focus;
    BrowserScript& m_script;
    ScreenGeometry& m_geometry;
    Workspace& m_workspace;
    Scheduler& m_scheduler;
    const Clock& m_clock;

    int m_readFailures = 0;
    std::optional<Drift> m_current;
    std::unique_ptr<RepeatingTimer> m_timer;
    QSet<QString> m_reportedDenied;
    QHash<QString, Permission> m_permissions;
    QSet<QString> m_asking;
    bool m_polling = false;
    // Counts the closes at the swat: a read that started before one ended tells of a tab
    // that is gone.
    qint64 m_closes = 0;
};
