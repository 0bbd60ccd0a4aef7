#pragma once

#include "platform/linux/BrowserFocusReports.h"

#include <QHash>

// The focus reports as the bridge's hosts pass them on, one state per connected host (a
// browser with two profiles has two). The browser in front is the one whose report of a
// focused window came last and still holds: a profile's late "lost it" after another
// profile took the focus changes nothing.
class BridgeFocusReports : public BrowserFocusReports {
    Q_OBJECT
public:
    using BrowserFocusReports::BrowserFocusReports;

    std::optional<FocusedBrowser> focusedBrowser() const override;

    // The host on connection `connection` reports its browser's focus.
    void report(qint64 connection, const FocusedBrowser& browser, bool focused);
    // The connection went away: what it reported no longer holds.
    void forget(qint64 connection);

private:
    struct Focused {
        FocusedBrowser browser;
        qint64 order = 0;
    };
    void update();

    QHash<qint64, Focused> m_focused; // by connection, only those that hold the focus
    qint64 m_nextOrder = 0;
    std::optional<FocusedBrowser> m_current;
};
