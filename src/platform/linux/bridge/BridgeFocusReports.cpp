/*
 * Keeps a numbered entry for each connection that holds the focus, and signals only when the
 * newest entry's browser differs from the last one.
 */
#include "platform/linux/bridge/BridgeFocusReports.h"

std::optional<FocusedBrowser> BridgeFocusReports::focusedBrowser() const {
    return m_current;
}

void BridgeFocusReports::report(qint64 connection, const FocusedBrowser& browser, bool focused) {
    // A repeated report gets a new number: with A=1, B=2, then A=3, A is in front; once A goes, B
    // is again.
    if (focused)
        m_focused.insert(connection, {browser, ++m_nextOrder});
    else
        m_focused.remove(connection);
    update();
}

void BridgeFocusReports::forget(qint64 connection) {
    if (m_focused.remove(connection) > 0)
        update();
}

void BridgeFocusReports::update() {
    const Focused* latest = nullptr;
    for (const Focused& f : std::as_const(m_focused)) {
        if (!latest || f.order > latest->order)
            latest = &f;
    }
    std::optional<FocusedBrowser> now;
    if (latest)
        now = latest->browser;
    if (now == m_current)
        return;
    m_current = now;
    emit focusChanged();
}
