#pragma once

#include "platform/WindowList.h"

#include <QByteArray>
#include <QPointF>

#include <functional>
#include <memory>

class X11Connection;

struct X11WindowListOptions {
    QByteArray displayName; // empty: the display Qt runs on, else $DISPLAY
    // The primary screen's top-left in device pixels and the device pixel ratio. By
    // default Qt's primary screen when Qt runs on that display, else the origin and 1.
    std::function<QPointF()> primaryOrigin;
    std::function<double()> pixelRatio;
};

// The managed windows of an EWMH window manager on the current desktop, front to back,
// with their frames (decorations included) relative to the primary screen's top-left.
class X11WindowList : public WindowList {
public:
    explicit X11WindowList(X11WindowListOptions options = {});
    ~X11WindowList() override;

    QList<WindowInfo> onScreenWindows() const override;

    // Layers in the manner of the window list the guard was first written for.
    static constexpr int kNormalLayer = 0;
    static constexpr int kFloatingLayer = 3;
    static constexpr int kDockLayer = 20;

private:
    X11WindowListOptions m_options;
    std::unique_ptr<X11Connection> m_x;
};
