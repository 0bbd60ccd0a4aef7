/*
 * Decides whether one of our windows is wholly hidden: it walks the list from the front and
 * gathers the boxes ahead of ours until our own entry turns up.
 */
#include "onboarding/WindowCover.h"

#include <QRegion>

#include <cmath>

namespace {
std::optional<QRectF> bounds(const WindowInfo& w) {
    // An entry that lacks a coordinate is passed over and covers nothing.
    if (!w.x || !w.y || !w.width || !w.height)
        return std::nullopt;
    return QRectF(*w.x, *w.y, *w.width, *w.height);
}

bool samePlace(const QRectF& a, const QRectF& b) {
    // Frame extents and rounding may differ by a point or two.
    constexpr double kSlack = 2;
    return std::abs(a.left() - b.left()) <= kSlack && std::abs(a.top() - b.top()) <= kSlack &&
           std::abs(a.right() - b.right()) <= kSlack && std::abs(a.bottom() - b.bottom()) <= kSlack;
}
} // namespace

bool windowCovered(const QList<WindowInfo>& frontToBack, qint64 ownPid, const QRectF& ours) {
    QRegion front;
    for (const WindowInfo& w : frontToBack) {
        const auto box = bounds(w);
        if (!box)
            continue;
        // Tested before this box joins `front`, so our window never counts as covering itself.
        if (w.ownerPid == ownPid && samePlace(*box, ours))
            return (QRegion(ours.toAlignedRect()) - front).isEmpty();
        front += box->toAlignedRect();
    }
    return false;
}
