#pragma once

#include "platform/PanelHints.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>

class SwayIpc;

// A panel of ours under sway, which tiles every window it is not told otherwise about and
// ignores a window's own moves: sway's IPC makes the X window floating, borderless and on
// every workspace, keeps the focus from it when it maps (rules on our panels' window role),
// and moves it wherever the panel goes (commands on the X window's id). sway puts a floating
// X window back in the middle of the screen at each of its own geometry requests (every Qt
// move), and which comes last, that or our command, is a race: once the panel has stopped,
// its place is said again.
class SwayPanelHints : public WindowManagerHints {
public:
    explicit SwayPanelHints(SwayIpc& ipc);

    void beforeMap(quintptr window, PanelHints hints) override;
    void whileMapped(quintptr window, PanelHints hints) override;
    // sway composites every window: a see-through one is see-through.
    bool compositing() override { return true; }
    void placed(quintptr window, const QRect& frame) override;
    // sway hands our X window every pointer event over its whole area (it reads no X input
    // shape), and none elsewhere.
    bool pointerOnlyOverOwnWindows() override { return true; }
    void setInputRegion(quintptr window, const std::optional<QRect>& region) override;

    // The commands for each, as sway reads them.
    static QStringList rulesBeforeMap(qint64 pid, PanelHints hints);
    static QString commandsWhileMapped(quintptr window, PanelHints hints);
    static QString moveCommand(quintptr window, const QRect& frame, bool resized);

private:
    void settle();

    SwayIpc& m_ipc;
    QHash<quintptr, QRect> m_frames;
    // Windows moved since their place was last said again.
    QSet<quintptr> m_unsettled;
    QTimer m_settle;
    // sway keeps its rules for the session: each set of hints needs them once.
    QList<PanelHints> m_rulesGiven;
};
