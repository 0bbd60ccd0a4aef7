#pragma once

#include "platform/Geometry.h"

#include <QList>

#include <optional>

struct ScreenInfo {
    Rect frame;        // the whole screen
    Rect visibleFrame; // without the panels and docks
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// The screens in global points, y growing upwards. The first is the primary screen.
class Screens {
public:
    virtual ~Screens();
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen of the active window, else the primary; none without screens.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
};
