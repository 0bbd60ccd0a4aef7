#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The symbols our windows show, drawn by us so that no icon theme is needed.
enum class Symbol {
    pawprint,
    xmark,
    gear,
    play,
    stop,
    plus,
    warning,
    timer,
    lock,
    checkmark,
    arrowUp,
    handRaised,
    compass,
    lightbulb,
    arrowUpRight,
    checkmarkCircle,
    minusCircle,
    camera,
    musicNote,
    bubble,
    bolt,
    tv,
    globe,
    puzzlePiece,
    wifi,
    battery75,
};

namespace Symbols {
void paint(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& colour);
QIcon icon(Symbol symbol, const QColor& colour, int side = 16);
} // namespace Symbols
