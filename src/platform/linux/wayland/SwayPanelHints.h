#pragma once

#include "platform/PanelHints.h"

#include <QAbstractNativeEventFilter>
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
// move, and Qt's moves go again whenever Qt thinks the window is elsewhere), and which comes
// last, that or our command, is a race: whenever the X server says a panel of ours is
// somewhere it was not put, its place is said again shortly after.
class SwayPanelHints : public WindowManagerHints, public QAbstractNativeEventFilter {
public:
    explicit SwayPanelHints(SwayIpc& ipc);
    ~SwayPanelHints() override;

    void beforeMap(quintptr window, PanelHints hints) override;
    void whileMapped(quintptr window, PanelHints hints) override;
    // sway composites every window: a see-through one is see-through.
    bool compositing() override { return true; }
    void placed(quintptr window, const QRect& frame) override;
    // sway centres a floating X window at each of its own geometry requests.
    bool placesMappedWindows() override { return true; }
    // sway hands our X window every pointer event over its whole area (it reads no X input
    // shape), and none elsewhere.
    bool pointerOnlyOverOwnWindows() override { return true; }
    void setInputRegion(quintptr window, const std::optional<QRect>& region) override;

    // The commands for each, as sway reads them.
    static QStringList rulesBeforeMap(qint64 pid, PanelHints hints);
    static QString commandsWhileMapped(quintptr window, PanelHints hints);
    static QString placeOnMap(quintptr window, const QRect& frame);
    static QString moveCommand(quintptr window, const QRect& frame, bool resized);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void unsettle(quintptr window);
    void settle();
    void seenAt(quintptr window, const QRect& frame);

    SwayIpc& m_ipc;
    QHash<quintptr, QRect> m_frames;
    // Windows moved since their place was last said again.
    QSet<quintptr> m_unsettled;
    QTimer m_settle;
    // Times a window's place was said again without the panel moving: a place sway refuses
    // is not asked for forever.
    QHash<quintptr, int> m_retries;
    // Where the X server last said each window is.
    QHash<quintptr, QRect> m_seen;
    // sway keeps its rules for the session: each set of hints needs them once.
    QList<PanelHints> m_rulesGiven;
};
