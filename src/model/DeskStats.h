#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

class Clock;
class Preferences;

// What the guard did today and in all, kept in the preferences store under "stats.*".
// Today's counters start over when the local calendar day changes.
class DeskStats : public QObject {
    Q_OBJECT
public:
    struct Day {
        int closed = 0;
        int selfClosed = 0;
        double focus = 0.0; // seconds
        friend bool operator==(const Day&, const Day&) = default;
    };

    DeskStats(Preferences& store, const Clock& clock, QObject* parent = nullptr);
    // The one instance the program uses, owned by the DeskCore (guard/DeskCore.h).
    static DeskStats& shared();

    int closedToday() const { return m_closedToday; }
    int selfClosedToday() const { return m_selfClosedToday; }
    int pausesToday() const { return m_pausesToday; }
    double focusSecondsToday() const { return m_focusSecondsToday; }
    int closedTotal() const { return m_closedTotal; }
    // The day key today's counters belong to.
    QString day() const { return m_day; }
    const QMap<QString, Day>& history() const { return m_history; }

    // Callers run rolloverIfNeeded first and persist afterwards.
    void setSelfClosedToday(int value);
    void setFocusSecondsToday(double value);

    void recordTabClosed();
    void rolloverIfNeeded();
    void persist();

    // "yyyy-MM-dd" of the Gregorian date, ASCII digits whatever the locale.
    static QString dayKey(const QDateTime& local);

signals:
    // Before every change of one of the counters below.
    void aboutToChange();
    void closedTodayChanged(int value);
    void selfClosedTodayChanged(int value);
    void pausesTodayChanged(int value);
    void focusSecondsTodayChanged(double value);
    void closedTotalChanged(int value);

private:
    QString todayKey() const;
    // Tells observers, stores the value, then signals it.
    template <typename T, typename Arg>
    void assign(T& field, T value, void (DeskStats::*changed)(Arg));
    void setClosedToday(int value);
    void setPausesToday(int value);
    void setClosedTotal(int value);

    Preferences& m_store;
    const Clock& m_clock;
    int m_closedToday = 0;
    int m_selfClosedToday = 0;
    int m_pausesToday = 0;
    double m_focusSecondsToday = 0.0;
    int m_closedTotal = 0;
    QMap<QString, Day> m_history;
    QString m_day;
};
