#pragma once

#include "platform/Geometry.h"
#include "platform/Screens.h"

#include <QList>

#include <optional>

// What tells where the status item is: the icon's frame where the tray gives it, else where
// the pointer was at the click, where the pointer can be read. Global points, y up.
struct PopoverAnchor {
    std::optional<Rect> icon;
    std::optional<Point> pointer;
    friend bool operator==(const PopoverAnchor&, const PopoverAnchor&) = default;
};

// The side of the screen the tray's panel is on.
enum class TrayEdge { top, bottom, left, right };

// The edge the item sits at: the panel's side (where the screen's usable area is cut) that holds
// the anchor, else the side nearest to it (the top or bottom one in a corner); with no anchor
// at all the panel's widest side, and the top without any panel.
TrayEdge trayEdge(const std::optional<Rect>& anchor, const ScreenInfo& screen);

// The popover's origin (its bottom-left corner, y up) for its size: off the panel on the screen's
// side of the item, centred on it, and inside the screen's usable area; never over the item
// while there is room beside it. With nothing to go by, in the usable area's corner at the end of
// the panel where trays sit.
Point placePopover(const PopoverAnchor& anchor, Size size, const QList<ScreenInfo>& screens);
