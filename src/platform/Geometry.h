#pragma once

#include <QRectF>
#include <QtGlobal>

// Global screen points with y growing upwards, origin at the bottom-left of the
// primary screen. Qt's y-down rectangles are converted only at the Qt boundary.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0; // minX
    double y = 0; // minY (the bottom edge, y grows upwards)
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Half-open like the platform's point-in-rect test: a shared border belongs to one side only.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    Rect insetBy(double dx, double dy) const {
        return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A rectangle of Qt's y-down desktop in our coordinates: the origin at the primary screen's
// bottom-left (`primary` is its Qt geometry), y growing upwards.
Rect globalFromQt(const QRectF& qtRect, const QRectF& primary);

// The reverse: a rectangle in our coordinates as Qt's y-down desktop has it.
QRectF qtFromGlobal(const Rect& rect, const QRectF& primary);
