/*
 * Holds where the tour stands and what its buttons do. Back, Skip and Continue go through
 * moveTo(), which announces the move and counts the step; on the last step next() runs finish()
 * instead. finish() applies the login choice, records the tour as done and then asks the window to
 * close.
 */
#include "onboarding/TourFlow.h"

#include "guard/Usage.h"
#include "model/DeskSettings.h"
#include "platform/LoginItem.h"

TryPhase tryPhaseFor(std::optional<int> tryStart, int closedTotal) {
    if (!tryStart)
        return TryPhase::ready;
    // The count must pass the start: with a start of 12, a total of 12 is still watching and 13 is
    // done.
    return closedTotal > *tryStart ? TryPhase::done : TryPhase::watching;
}

// The first-run flag is read once here, so it keeps its value after finish() marks the tour as
// done.
TourFlow::TourFlow(DeskSettings& settings, LoginItem* loginItem, std::function<void()> close,
                   QObject* parent)
    : QObject(parent), m_settings(settings), m_loginItem(loginItem), m_close(std::move(close)),
      m_firstRun(!settings.didOnboard()) {}

TourFooter TourFlow::footerFor(int step) {
    TourFooter f;
    f.showBack = step >= 1;
    f.showSkip = step == 3 || step == 4;
    if (step == 0)
        f.primaryTitle = QStringLiteral("Get Started");
    else if (step == kLast)
        f.primaryTitle = QStringLiteral("Start Using Brisko");
    else
        f.primaryTitle = QStringLiteral("Continue");
    return f;
}

void TourFlow::back() {
    if (m_step > 0)
        moveTo(m_step - 1);
}

void TourFlow::skip() {
    if (m_step < kLast)
        moveTo(m_step + 1);
}

void TourFlow::next() {
    if (m_step == kLast)
        finish();
    else
        skip();
}

void TourFlow::moveTo(int target) {
    // The direction compares against the old step, so it must be set before m_step changes.
    m_forward = m_step < target;
    m_step = target;
    emit stepChanged(m_step, m_forward);
    trackStep(m_step);
}

void TourFlow::finish() {
    // On later runs finishing leaves the login entry as it is. The isEnabled() checks avoid
    // registering or removing it twice.
    if (m_firstRun && m_loginItem) {
        if (m_login && !m_loginItem->isEnabled())
            m_loginItem->registerItem();
        else if (!m_login && m_loginItem->isEnabled())
            m_loginItem->unregisterItem();
    }
    m_settings.setDidOnboard(true);
    trackOnce(QStringLiteral("tour_finished"));
    if (m_close)
        m_close();
}

void TourFlow::setLogin(bool on) {
    if (on == m_login)
        return;
    m_login = on;
    // Ticking the box just records the choice; registering waits for finish().
    if (!on && m_loginItem && m_loginItem->isEnabled())
        m_loginItem->unregisterItem();
    emit loginChanged(on);
}

void TourFlow::setTryStart(std::optional<int> start) {
    m_tryStart = start;
    emit tryStartChanged(start);
}

void TourFlow::appeared() {
    trackStep(m_step);
}

void TourFlow::trackStep(int step) {
    trackOnce(QStringLiteral("tour_step"), QStringLiteral("tour_step_") + QString::number(step),
              {{QStringLiteral("step"), qint64(step)}});
}
