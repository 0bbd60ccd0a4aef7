#pragma once

#include "menubar/StatusItemModel.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QPalette;

// The alpha of the head while the guard does not work.
inline constexpr double kDimAlpha = 0.45;

// The head and its two eyes in a 100 × 100 box, y down, scaled by `scale`. With
// `withEyes` false only the outline (room for the clock).
QPainterPath catHeadPath(double scale, bool withEyes = true);

// Fills the head into `rect` (scaled to its width, y down as Qt draws), eyes as holes.
bool drawCatHead(QPainter& painter, bool dim, const QRectF& rect, const QColor& colour);

// Dark on a light panel, light on a dark one: trays give us no template tinting.
QColor headColourFor(const QPalette& palette);

// The rim and eyes of a head of `head`'s colour: the opposite one.
QColor haloColourFor(const QColor& head);

// The tray icon at `side` pixels: the head with a rim and eyes of the opposite colour, and
// during a session its minutes in place of the eyes.
QImage statusIconImage(const StatusIcon& icon, const QColor& colour, int side);
