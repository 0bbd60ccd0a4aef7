#include "guard/FocusSession.h"

#include "guard/Usage.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <climits>
#include <cmath>

FocusSession::FocusSession(const Clock& clock, Scheduler& scheduler, Workspace& workspace,
                           Notifications& notifications, DeskStats& stats, DeskSettings& settings,
                           QObject* parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler), m_notifications(notifications),
      m_stats(stats), m_settings(settings), m_lastWall(clock.wallTime()),
      m_lastUptime(clock.uptime()) {
    // Waking is the first moment we can tell how long the machine slept.
    connect(&workspace, &Workspace::didWake, this, &FocusSession::resynchronise);
}

FocusSession::~FocusSession() = default;

void FocusSession::allowRule(const QUuid& ruleID) {
    if (m_allowedRules.contains(ruleID))
        return;
    m_allowedRules.insert(ruleID);
    emit allowedRulesChanged();
}

double FocusSession::elapsed() const {
    return m_startedAt ? m_clock.wallTime() - *m_startedAt : 0.0;
}

std::optional<double> FocusSession::remaining() const {
    if (!m_startedAt || !m_plannedMinutes)
        return std::nullopt;
    return std::max(0.0, *m_plannedMinutes * 60.0 - elapsed());
}

double FocusSession::displaySeconds() const {
    const auto left = remaining();
    return left ? *left : elapsed();
}

double FocusSession::progress() const {
    if (!m_startedAt)
        return 0.0;
    // A clock set back can make the elapsed time negative for a while.
    const double spent = std::max(0.0, elapsed());
    // Plans are always positive (start and extend see to it), so this never divides by 0.
    const double fraction = m_plannedMinutes ? spent / (*m_plannedMinutes * 60.0)
                                             : std::fmod(spent, kCycleSeconds) / kCycleSeconds;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

void FocusSession::start(std::optional<int> minutes) {
    // The install check of a held update runs on a later turn of the main loop, so the
    // "no session" that listeners see during this stop is over before anyone acts on it.
    stop(false);

    // A plan of nothing would end at once as completed.
    if (minutes && *minutes <= 0)
        minutes.reset();
    const double now = m_clock.wallTime();
    m_counted = 0.0;
    m_lastWall = now;
    m_lastUptime = m_clock.uptime();
    clearAllowedRules();
    setPlannedMinutes(minutes);
    setStartedAt(now);

    // Common mode: the clock keeps running while a menu is open.
    m_timer = m_scheduler.repeating(kTickInterval, 0.0, RunLoopMode::Common, [this] { tick(); });

    // Asked at every start; once the user has answered, the system does not ask again.
    m_notifications.requestAuthorization([](bool) {});

    track(QStringLiteral("focus_started"),
          {{QStringLiteral("minutes"), qint64{minutes.value_or(0)}}});
    if (onChange)
        onChange();
}

void FocusSession::extend(int minutes) {
    if (!m_startedAt || !m_plannedMinutes || minutes <= 0)
        return;
    setPlannedMinutes(
        static_cast<int>(std::min<qint64>(qint64{*m_plannedMinutes} + minutes, INT_MAX)));
    if (onChange)
        onChange();
}

void FocusSession::stop(bool completed) {
    if (!isActive())
        return;
    resynchronise();
    const double spent = elapsed();
    track(QStringLiteral("focus_ended"),
          {{QStringLiteral("completed"), completed},
           {QStringLiteral("minutes"), static_cast<qint64>(std::trunc(spent / 60.0))},
           {QStringLiteral("planned"), qint64{m_plannedMinutes.value_or(0)}}});
    creditStatistics(spent);
    dropTimer();
    setStartedAt(std::nullopt);
    setPlannedMinutes(std::nullopt);
    clearAllowedRules();
    if (onChange)
        onChange();
    if (completed && onFinished)
        onFinished();
}

void FocusSession::tick() {
    resynchronise();
    const double spent = elapsed();
    if (spent - m_counted >= kFlushSeconds) {
        creditStatistics(spent);
        m_counted = spent;
    }
    const auto left = remaining();
    if (left && *left <= 0.0) {
        postEndNotification();
        // Stopped here and now, not when the notification service answers: a second
        // tick in between would end the session twice.
        stop(true);
    }
}

void FocusSession::resynchronise() {
    const double now = m_clock.wallTime();
    const double uptime = m_clock.uptime();
    if (m_startedAt) {
        // The wall clock runs on while asleep, the uptime stands still.
        const double gap = (now - m_lastWall) - (uptime - m_lastUptime);
        if (gap > kSleepGap)
            setStartedAt(*m_startedAt + gap);
    }
    m_lastWall = now;
    m_lastUptime = uptime;
}

void FocusSession::creditStatistics(double spent) {
    m_stats.rolloverIfNeeded();
    m_stats.setFocusSecondsToday(m_stats.focusSecondsToday() + std::max(0.0, spent - m_counted));
    m_stats.persist();
}

void FocusSession::postEndNotification() {
    // Taken now: by the time the service answers, the session is over and its plan gone.
    const QString title =
        QStringLiteral("Focus session done: %1 min").arg(m_plannedMinutes.value_or(0));
    const QString body = CatBreed::named(m_settings.breed()).name +
                         QStringLiteral(" is proud of you. Take a real break.");
    Notifications* service = &m_notifications;
    auto posted = std::make_shared<bool>(false);
    service->authorizationStatus([service, title, body, posted](NotificationAuthorization status) {
        if (*posted || (status != NotificationAuthorization::Authorized &&
                        status != NotificationAuthorization::Provisional))
            return;
        *posted = true;
        service->post(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), title, body);
    });
}

void FocusSession::setStartedAt(std::optional<double> value) {
    if (value == m_startedAt)
        return;
    m_startedAt = value;
    emit startedAtChanged();
}

void FocusSession::setPlannedMinutes(std::optional<int> value) {
    if (value == m_plannedMinutes)
        return;
    m_plannedMinutes = value;
    emit plannedMinutesChanged();
}

void FocusSession::clearAllowedRules() {
    if (m_allowedRules.isEmpty())
        return;
    m_allowedRules.clear();
    emit allowedRulesChanged();
}

void FocusSession::dropTimer() {
    if (!m_timer)
        return;
    m_timer->stop();
    // The expiry stops the session from inside the timer's own firing: let it go later.
    std::shared_ptr<RepeatingTimer> spent(std::move(m_timer));
    m_scheduler.postToMain([spent] {});
}

QString formatClock(double seconds) {
    // Only finite, moderate values come here; anything else shows as 0 or is capped.
    const double up = std::isfinite(seconds) ? std::ceil(seconds) : 0.0;
    const qint64 total = up > 0 ? static_cast<qint64>(std::min(up, 1e12)) : 0;
    if (total >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}
