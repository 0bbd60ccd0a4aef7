#include "menubar/PopoverPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kGap = 4;

// The cut on each side of the screen: how far the usable area stays off the frame's edge.
std::array<double, 4> cuts(const ScreenInfo& s) {
    const Rect& f = s.frame;
    const Rect& v = s.visibleFrame;
    return {std::max(0.0, f.maxY() - v.maxY()), std::max(0.0, v.minY() - f.minY()),
            std::max(0.0, v.minX() - f.minX()), std::max(0.0, f.maxX() - v.maxX())};
}

std::optional<Rect> anchorRect(const PopoverAnchor& anchor) {
    if (anchor.icon && anchor.icon->width > 0 && anchor.icon->height > 0)
        return anchor.icon;
    if (anchor.pointer)
        return Rect{anchor.pointer->x, anchor.pointer->y, 0, 0};
    return std::nullopt;
}

double distanceToFrame(const Rect& r, Point p) {
    const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

const ScreenInfo* screenFor(const std::optional<Rect>& r, const QList<ScreenInfo>& screens) {
    if (screens.isEmpty())
        return nullptr;
    if (!r)
        return &screens.first();
    const Point centre{r->midX(), r->midY()};
    const ScreenInfo* best = &screens.first();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const ScreenInfo& s : screens) {
        const double d = distanceToFrame(s.frame, centre);
        if (d < bestDistance) {
            best = &s;
            bestDistance = d;
        }
    }
    return best;
}

// Within [low, high], the upper bound winning when they cross.
double clampUpperWins(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

} // namespace

TrayEdge trayEdge(const std::optional<Rect>& anchor, const ScreenInfo& screen) {
    constexpr std::array<TrayEdge, 4> edges{TrayEdge::top, TrayEdge::bottom, TrayEdge::left,
                                            TrayEdge::right};
    const std::array<double, 4> cut = cuts(screen);
    const Rect& f = screen.frame;
    if (!anchor) {
        const auto widest = std::max_element(cut.begin(), cut.end());
        return *widest > 0 ? edges[std::size_t(widest - cut.begin())] : TrayEdge::top;
    }
    const Point c{anchor->midX(), anchor->midY()};
    // How far the anchor's centre is from each side of the screen.
    const std::array<double, 4> distance{f.maxY() - c.y, c.y - f.minY(), c.x - f.minX(),
                                         f.maxX() - c.x};
    // A panel that holds the anchor decides; of two (a corner), the thinner band is the panel.
    std::optional<std::size_t> inPanel;
    for (std::size_t i = 0; i < 4; ++i)
        if (cut[i] > 0 && distance[i] <= cut[i] && (!inPanel || cut[i] < cut[*inPanel]))
            inPanel = i;
    if (inPanel)
        return edges[*inPanel];
    // No panel to go by: the nearest edge, the top or bottom one unless a side is much nearer
    // (in a corner both are near, and most panels run across the screen).
    const std::size_t across = distance[0] <= distance[1] ? 0 : 1;
    const std::size_t side = distance[2] <= distance[3] ? 2 : 3;
    return edges[distance[across] <= 2 * distance[side] ? across : side];
}

Point placePopover(const PopoverAnchor& anchor, Size size, const QList<ScreenInfo>& screens) {
    const std::optional<Rect> r = anchorRect(anchor);
    const ScreenInfo* screen = screenFor(r, screens);
    if (!screen)
        return r ? Point{r->x, r->y} : Point{};
    const Rect& v = screen->visibleFrame;
    const double w = size.width;
    const double h = size.height;
    const TrayEdge edge = trayEdge(r, *screen);
    const bool horizontalPanel = edge == TrayEdge::top || edge == TrayEdge::bottom;

    double x = 0;
    double y = 0;
    if (!r) {
        // Trays sit at the far end of a panel: the right of a top or bottom one, the bottom
        // of a side one.
        x = edge == TrayEdge::left ? v.minX() + kGap : v.maxX() - kGap - w;
        y = edge == TrayEdge::top ? v.maxY() - kGap - h : v.minY() + kGap;
    } else if (horizontalPanel) {
        x = r->midX() - w / 2;
        const double below = r->minY() - kGap - h;
        const double above = r->maxY() + kGap;
        const bool roomBelow = below >= v.minY();
        const bool roomAbove = above + h <= v.maxY();
        // Away from the panel, unless only the other side has room.
        if (edge == TrayEdge::top)
            y = roomBelow || !roomAbove ? below : above;
        else
            y = roomAbove || !roomBelow ? above : below;
    } else {
        y = r->midY() - h / 2;
        const double right = r->maxX() + kGap;
        const double left = r->minX() - kGap - w;
        const bool roomRight = right + w <= v.maxX();
        const bool roomLeft = left >= v.minX();
        if (edge == TrayEdge::left)
            x = roomRight || !roomLeft ? right : left;
        else
            x = roomLeft || !roomRight ? left : right;
    }
    // Inside the usable area; when too big for it, its top-left corner stays on the screen.
    x = std::max(std::min(x, v.maxX() - w), v.minX());
    y = clampUpperWins(y, v.minY(), v.maxY() - h);
    return {std::round(x), std::round(y)};
}
