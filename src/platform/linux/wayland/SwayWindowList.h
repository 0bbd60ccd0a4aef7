#pragma once

#include "platform/WindowList.h"

#include <QJsonObject>
#include <QPointF>

#include <functional>
#include <memory>

class SwayIpc;

// The windows sway shows, native Wayland and Xwayland alike, from its tree (get_tree): the
// focused one first, then the floating ones, then the tiled ones, each with its area less
// sway's title bar, relative to the primary screen's top-left.
class SwayWindowList : public WindowList {
public:
    // `primaryOrigin`: the primary screen's top-left in sway's layout; by default Qt's.
    explicit SwayWindowList(SwayIpc& ipc, std::function<QPointF()> primaryOrigin = {});
    ~SwayWindowList() override;

    QList<WindowInfo> onScreenWindows() const override;

    // The same from a tree sway gave.
    static QList<WindowInfo> fromTree(const QJsonObject& tree, QPointF primaryOrigin);

private:
    SwayIpc& m_ipc;
    std::function<QPointF()> m_primaryOrigin;
};
