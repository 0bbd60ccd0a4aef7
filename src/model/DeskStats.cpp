#include "model/DeskStats.h"

#include "model/DeskSettings.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
constexpr qsizetype kHistoryDays = 14;
// The longest day there is (a clock set back an hour), in seconds of focus.
constexpr double kMaxFocusPerDay = 25 * 3600.0;

// Counts as the program writes them: none below zero.
int clampToCount(qint64 v) {
    return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

double clampToFocus(double seconds) {
    return std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, kMaxFocusPerDay);
}

// A counter read from a damaged store may sit at the top of the range.
int plusOne(int v) {
    return v < std::numeric_limits<int>::max() ? v + 1 : v;
}

// Qt reads every JSON number as a double; the counts must be whole numbers.
std::optional<int> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b || a < std::numeric_limits<int>::min() || a > std::numeric_limits<int>::max())
        return std::nullopt;
    return clampToCount(a);
}

// All or nothing: any fault gives no history at all.
std::optional<QMap<QString, DeskStats::Day>> decodeHistory(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, DeskStats::Day> history;
    const QJsonObject days = doc.object();
    for (auto it = days.begin(); it != days.end(); ++it) {
        if (!it->isObject())
            return std::nullopt;
        const QJsonObject entry = it->toObject();
        const auto closed = wholeNumber(entry.value(u"closed"));
        const auto selfClosed = wholeNumber(entry.value(u"selfClosed"));
        const QJsonValue focus = entry.value(u"focus");
        if (!closed || !selfClosed || !focus.isDouble())
            return std::nullopt;
        history.insert(it.key(), {*closed, *selfClosed, clampToFocus(focus.toDouble())});
    }
    return history;
}

// JSON has no form for a non-finite number: that is an encoding error.
std::optional<QByteArray> encodeHistory(const QMap<QString, DeskStats::Day>& history) {
    QJsonObject days;
    for (auto it = history.begin(); it != history.end(); ++it) {
        if (!std::isfinite(it->focus))
            return std::nullopt;
        days.insert(it.key(), QJsonObject{{QStringLiteral("closed"), it->closed},
                                          {QStringLiteral("selfClosed"), it->selfClosed},
                                          {QStringLiteral("focus"), it->focus}});
    }
    return QJsonDocument(days).toJson(QJsonDocument::Compact);
}
} // namespace

DeskStats::DeskStats(Preferences& store, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock) {
    m_day = m_store.text(PrefKey::statsDay).value_or(QString());
    m_closedToday = clampToCount(m_store.readInteger(PrefKey::statsClosedToday));
    m_selfClosedToday = clampToCount(m_store.readInteger(PrefKey::statsSelfClosedToday));
    m_pausesToday = clampToCount(m_store.readInteger(PrefKey::statsPausesToday));
    m_closedTotal = clampToCount(m_store.readInteger(PrefKey::statsClosedTotal));
    m_focusSecondsToday = clampToFocus(m_store.readDouble(PrefKey::statsFocusToday));

    if (const auto data = m_store.data(PrefKey::statsHistory)) {
        if (auto history = decodeHistory(*data))
            m_history = std::move(*history);
    }

    // Counters from a run that stored no history entry for their day yet.
    if (!m_history.contains(m_day) &&
        (m_closedToday + static_cast<qint64>(m_selfClosedToday) >= 1 || m_focusSecondsToday > 0))
        m_history.insert(m_day, {m_closedToday, m_selfClosedToday, m_focusSecondsToday});

    rolloverIfNeeded();
}

QString DeskStats::dayKey(const QDateTime& local) {
    // QDate's own formatting is Gregorian with C-locale digits, so keys sort as dates.
    return local.date().toString(u"yyyy-MM-dd");
}

QString DeskStats::todayKey() const {
    return dayKey(m_clock.localDateTime());
}

template <typename T, typename Arg>
void DeskStats::assign(T& field, T value, void (DeskStats::*changed)(Arg)) {
    emit aboutToChange();
    field = value;
    emit(this->*changed)(value);
}

void DeskStats::setClosedToday(int value) {
    assign(m_closedToday, value, &DeskStats::closedTodayChanged);
}

void DeskStats::setSelfClosedToday(int value) {
    assign(m_selfClosedToday, value, &DeskStats::selfClosedTodayChanged);
}

void DeskStats::setPausesToday(int value) {
    assign(m_pausesToday, value, &DeskStats::pausesTodayChanged);
}

void DeskStats::setFocusSecondsToday(double value) {
    assign(m_focusSecondsToday, value, &DeskStats::focusSecondsTodayChanged);
}

void DeskStats::setClosedTotal(int value) {
    assign(m_closedTotal, value, &DeskStats::closedTotalChanged);
}

void DeskStats::rolloverIfNeeded() {
    const QString today = todayKey();
    if (today == m_day)
        return;
    m_day = today;
    // A day we already kept (the clock was set back, or flown west over midnight)
    // carries on from its totals rather than having them overwritten with zeros.
    const Day start = m_history.value(today);
    setClosedToday(start.closed);
    setSelfClosedToday(start.selfClosed);
    setPausesToday(0);
    setFocusSecondsToday(start.focus);
    persist();
}

void DeskStats::recordTabClosed() {
    rolloverIfNeeded();
    setClosedToday(plusOne(m_closedToday));
    setClosedTotal(plusOne(m_closedTotal));
    persist();
}

void DeskStats::persist() {
    m_store.setValue(PrefKey::statsDay, m_day);
    m_store.setValue(PrefKey::statsClosedToday, qint64{m_closedToday});
    m_store.setValue(PrefKey::statsSelfClosedToday, qint64{m_selfClosedToday});
    m_store.setValue(PrefKey::statsPausesToday, qint64{m_pausesToday});
    m_store.setValue(PrefKey::statsClosedTotal, qint64{m_closedTotal});
    m_store.setValue(PrefKey::statsFocusToday, m_focusSecondsToday);

    m_history.insert(m_day, {m_closedToday, m_selfClosedToday, m_focusSecondsToday});
    // Keys sort as dates, so the first ones are the oldest days.
    while (m_history.size() > kHistoryDays)
        m_history.erase(m_history.begin());

    if (const auto json = encodeHistory(m_history))
        m_store.setValue(PrefKey::statsHistory, *json);
}
