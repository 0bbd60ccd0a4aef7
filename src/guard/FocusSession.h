#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeskSettings;
class DeskStats;
class Notifications;
class RepeatingTimer;
class Scheduler;
class Workspace;

// The one focus session: planned (a number of minutes) or without limit. While it runs,
// focus rules apply and the cat works. Time asleep does not count: the start moves
// forward by every sleep gap, found by comparing the wall clock with the uptime.
class FocusSession : public QObject {
    Q_OBJECT
public:
    static constexpr double kTickInterval = 1.0;
    // Session time goes into today's statistics in steps of at least this much.
    static constexpr double kFlushSeconds = 60.0;
    // A wall clock running ahead of the uptime by more than this was asleep.
    static constexpr double kSleepGap = 2.0;
    // A session without limit shows its progress on a repeating 25-minute cycle.
    static constexpr double kCycleSeconds = 1500.0;

    FocusSession(const Clock& clock, Scheduler& scheduler, Workspace& workspace,
                 Notifications& notifications, DeskStats& stats, DeskSettings& settings,
                 QObject* parent = nullptr);
    ~FocusSession() override;

    // The one session the program uses, owned by the DeskCore (guard/DeskCore.h).
    static FocusSession& shared();

    // Wall time (seconds since 1970) of the start, moved forward by sleep gaps.
    std::optional<double> startedAt() const { return m_startedAt; }
    std::optional<int> plannedMinutes() const { return m_plannedMinutes; }
    // The focus rules the user let through for this session.
    const QSet<QUuid>& allowedRules() const { return m_allowedRules; }
    void allowRule(const QUuid& ruleID);

    bool isActive() const { return m_startedAt.has_value(); }
    double elapsed() const;
    // Seconds left of a planned session, never below 0; none without a plan or session.
    std::optional<double> remaining() const;
    // What the clock shows: the time left, or for a session without limit the time spent.
    double displaySeconds() const;
    // 0 to 1.
    double progress() const;

    // No minutes, or 0 or fewer, is a session without limit. A running session ends first.
    void start(std::optional<int> minutes);
    // Adds to the plan of a running planned session.
    void extend(int minutes);
    // `completed` only when a planned session ran out.
    void stop(bool completed);

    // Called after every start, stop and extension.
    std::function<void()> onChange;
    // Called after a session ended as completed.
    std::function<void()> onFinished;

signals:
    void startedAtChanged();
    void plannedMinutesChanged();
    void allowedRulesChanged();

private:
    void tick();
    void resynchronise();
    void creditStatistics(double elapsed);
    void postEndNotification();
    void setStartedAt(std::optional<double> value);
    void setPlannedMinutes(std::optional<int> value);
    void clearAllowedRules();
    void dropTimer();

    const Clock& m_clock;
    Scheduler& m_scheduler;
    Notifications& m_notifications;
    DeskStats& m_stats;
    DeskSettings& m_settings;

    std::optional<double> m_startedAt;
    std::optional<int> m_plannedMinutes;
    std::unique_ptr<RepeatingTimer> m_timer;
    double m_counted = 0.0;
    double m_lastWall = 0.0;
    double m_lastUptime = 0.0;
    QSet<QUuid> m_allowedRules;
};

// A running clock: "m:ss" below an hour, "h:mm:ss" from an hour on, seconds rounded up.
QString formatClock(double seconds);
