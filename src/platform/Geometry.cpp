/*
 * Flips Qt's y-down rectangles: on a 1080-high primary at 0,0, top 100 with height 200 becomes
 * bottom edge 780.
 */
#include "platform/Geometry.h"

Rect globalFromQt(const QRectF& qtRect, const QRectF& primary) {
    return {qtRect.x() - primary.x(),
            (primary.y() + primary.height()) - (qtRect.y() + qtRect.height()), qtRect.width(),
            qtRect.height()};
}
