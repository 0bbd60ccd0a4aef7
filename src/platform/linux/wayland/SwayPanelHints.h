#pragma once

#include "platform/PanelHints.h"

#include <QHash>
#include <QList>
#include <QStringList>

class SwayIpc;

// A panel of ours under sway, which tiles every window it is not told otherwise about and
// ignores a window's own moves: sway's IPC makes the X window floating, borderless and on
// every workspace, keeps the focus from it when it maps (rules on our panels' window role),
// and moves it wherever the panel goes (commands on the X window's id).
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
    SwayIpc& m_ipc;
    QHash<quintptr, QRect> m_frames;
    // sway keeps its rules for the session: each set of hints needs them once.
    QList<PanelHints> m_rulesGiven;
};
