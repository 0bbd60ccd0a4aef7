#pragma once

#include "platform/Screens.h"

#include <QRect>
#include <QRectF>

#include <memory>
#include <mutex>
#include <optional>

class QScreen;
class X11Connection;

// The screens as Qt knows them, in global points with y growing upwards. Qt takes the window
// manager's work area (the desktop without its panels) on a desktop of one screen only; with
// more it counts every screen usable whole, and a popover at a bottom panel there would cover
// it. So with more than one screen each one's usable area is its share of the work area X says.
class QtScreens : public Screens {
public:
    QtScreens();
    ~QtScreens() override;

    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;

    // A rectangle of Qt's y-down desktop in our coordinates: the origin at the primary
    // screen's bottom-left (`primary` is its Qt geometry), y growing upwards.
    static Rect toGlobal(const QRectF& qtRect, const QRectF& primary);

private:
    ScreenInfo infoFor(const QScreen* screen, const QRectF& primary,
                       const std::optional<QRect>& workArea) const;
    // The work area in Qt's coordinates, when Qt shows more than one screen of X.
    std::optional<QRect> workArea() const;

    mutable std::once_flag m_opened;
    mutable std::unique_ptr<X11Connection> m_x;
};
