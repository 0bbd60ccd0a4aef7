#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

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

// One symbol in a square of its own, for layouts.
class SymbolView : public QWidget {
public:
    SymbolView(Symbol symbol, const QColor& colour, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
    QColor m_colour;
};
