/*
 * Flips rectangles between Qt's y-down desktop and y-up points, measuring from the primary
 * screen's bottom edge.
 */
#include "platform/Geometry.h"

// With a 1080-high primary at 0,0, Qt y 100 and height 50 give y 930.
Rect globalFromQt(const QRectF& qtRect, const QRectF& primary) {
    return {qtRect.x() - primary.x(),
            (primary.y() + primary.height()) - (qtRect.y() + qtRect.height()), qtRect.width(),
            qtRect.height()};
}

QRectF qtFromGlobal(const Rect& rect, const QRectF& primary) {
    return {rect.x + primary.x(), primary.y() + primary.height() - (rect.y + rect.height),
            rect.width, rect.height};
}
