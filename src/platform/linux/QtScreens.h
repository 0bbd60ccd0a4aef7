#pragma once

#include "platform/Screens.h"

#include <QRectF>

// The screens as Qt knows them, in global points with y growing upwards.
class QtScreens : public Screens {
public:
    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;

    // A rectangle of Qt's y-down desktop in our coordinates: the origin at the primary
    // screen's bottom-left (`primary` is its Qt geometry), y growing upwards.
    static Rect toGlobal(const QRectF& qtRect, const QRectF& primary);
};
