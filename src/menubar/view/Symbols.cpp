/*
 * Draws the small monochrome symbols of the interface as vector shapes, so they stay sharp at any
 * size. Symbols::paint() holds all the drawing, on a 24 × 24 grid that it scales to the wanted
 * rectangle. icon() uses it to fill a pixmap for buttons, and SymbolView uses it to paint itself
 * as a widget.
 */
#include "menubar/view/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>

namespace Symbols {

// Draws one symbol stretched over `r`; a rectangle that is not square distorts it. Cases start
// with a filled brush and no pen, and those that draw lines set their own pen.
void paint(QPainter& painter, Symbol symbol, const QRectF& r, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(r.topLeft());
    // Pen widths are in grid units too and scale with the shapes: at 14 pixels a width of 3.2
    // comes out as 3.2 * 14 / 24, about 1.9 pixels.
    painter.scale(r.width() / 24.0, r.height() / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (symbol) {
    case Symbol::pawprint:
        painter.drawEllipse(QPointF(12, 15.5), 5.5, 4.8);
        painter.drawEllipse(QPointF(5, 10), 2.3, 2.9);
        painter.drawEllipse(QPointF(9.3, 5.8), 2.3, 3.0);
        painter.drawEllipse(QPointF(14.7, 5.8), 2.3, 3.0);
        painter.drawEllipse(QPointF(19, 10), 2.3, 2.9);
        break;
    case Symbol::xmark: {
        QPen pen(colour, 3.2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    case Symbol::gear: {
        for (int i = 0; i < 8; ++i) {
            // Each tooth turns from the unrotated state; without this pair the angles would add
            // up. A tooth reaches from 11 to 5 units from the centre, so its inner end overlaps
            // the ring of radius 7.5 but stays clear of the hole of radius 3.2.
            painter.save();
            painter.translate(12, 12);
            painter.rotate(i * 45);
            painter.drawRoundedRect(QRectF(-2.2, -11, 4.4, 6), 1, 1);
            painter.restore();
        }
        QPainterPath ring;
        ring.addEllipse(QPointF(12, 12), 7.5, 7.5);
        ring.addEllipse(QPointF(12, 12), 3.2, 3.2);
        // With the odd-even rule the inner circle becomes a hole that shows the background.
        ring.setFillRule(Qt::OddEvenFill);
        painter.drawPath(ring);
        break;
    }
    case Symbol::play: {
        QPainterPath tri;
        tri.moveTo(7, 4);
        tri.lineTo(20, 12);
        tri.lineTo(7, 20);
        tri.closeSubpath();
        painter.drawPath(tri);
        break;
    }
    case Symbol::stop:
        painter.drawRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
        break;
    case Symbol::plus: {
        QPen pen(colour, 3, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    }
    case Symbol::warning: {
        QPainterPath tri;
        tri.moveTo(12, 2.5);
        tri.lineTo(22.5, 21);
        tri.lineTo(1.5, 21);
        tri.closeSubpath();
        tri.addRect(QRectF(10.8, 8.5, 2.4, 7));
        tri.addEllipse(QPointF(12, 18), 1.4, 1.4);
        // The bar and the dot lie inside the triangle, so odd-even cuts them out as a see-through
        // exclamation mark. They must not overlap each other, or the shared part would be filled
        // again; the bar ends at 15.5 and the dot begins at 16.6.
        tri.setFillRule(Qt::OddEvenFill);
        painter.drawPath(tri);
        break;
    }
    case Symbol::lock: {
        painter.drawRoundedRect(QRectF(4.5, 10.5, 15, 11.5), 2.4, 2.4);
        QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the ellipse. It ends at y = 9, and the two lines carry the
        // shackle down to 11, into the body that starts at 10.5.
        painter.drawArc(QRectF(7.6, 3, 8.8, 12), 0, 180 * 16);
        painter.drawLine(QPointF(7.6, 9), QPointF(7.6, 11));
        painter.drawLine(QPointF(16.4, 9), QPointF(16.4, 11));
        break;
    }
    case Symbol::checkmark: {
        // A white mark on a green disc, whatever the colour asked.
        painter.setBrush(QColor(52, 199, 89));
        painter.drawEllipse(QPointF(12, 12), 11, 11);
        QPen pen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The mark is an open path, and a brush would fill the triangle between its ends.
        painter.setBrush(Qt::NoBrush);
        QPainterPath mark;
        mark.moveTo(7, 12.4);
        mark.lineTo(10.5, 15.8);
        mark.lineTo(17, 8.6);
        painter.drawPath(mark);
        break;
    }
    case Symbol::arrowUp: {
        QPen pen(colour, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QPointF(12, 21), QPointF(12, 4));
        painter.drawLine(QPointF(5, 11), QPointF(12, 4));
        painter.drawLine(QPointF(19, 11), QPointF(12, 4));
        break;
    }
    case Symbol::handRaised: {
        painter.drawRoundedRect(QRectF(6.5, 10, 12, 11.5), 4, 4);
        const double xs[] = {7.0, 10.2, 13.4, 16.6};
        const double tops[] = {5.5, 3.0, 3.5, 5.5};
        // The fingers start at different heights but are all 10 long, so even the highest, from 3
        // to 13, runs into the palm that begins at 10. They are 2.6 wide at steps of 3.2, which
        // leaves a gap of 0.6.
        for (int i = 0; i < 4; ++i)
            painter.drawRoundedRect(QRectF(xs[i] - 0.2, tops[i], 2.6, 10), 1.3, 1.3);
        QPainterPath thumb;
        // The thumb starts and ends inside the palm, so no seam shows; the curve rounds its tip.
        thumb.moveTo(6.8, 15);
        thumb.lineTo(3.2, 11.2);
        thumb.quadTo(2.2, 9.8, 3.6, 9.4);
        thumb.lineTo(8, 12);
        thumb.closeSubpath();
        painter.drawPath(thumb);
        break;
    }
    case Symbol::timer: {
        QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 13.5), 8, 8);
        // One hand points up from the centre; the last two lines are the button on top and its
        // stem, which meets the circle's upper edge near 5.5.
        painter.drawLine(QPointF(12, 13.5), QPointF(12, 8.5));
        painter.drawLine(QPointF(10, 2.8), QPointF(14, 2.8));
        painter.drawLine(QPointF(12, 2.8), QPointF(12, 5.3));
        break;
    }
    case Symbol::compass: {
        QPainterPath ring;
        ring.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath needle;
        needle.moveTo(16.5, 7.5);
        needle.lineTo(13.4, 13.4);
        needle.lineTo(7.5, 16.5);
        needle.lineTo(10.6, 10.6);
        needle.closeSubpath();
        ring.addPath(needle);
        // Despite the variable's name this is a full disc: odd-even leaves the needle as a hole in
        // it.
        ring.setFillRule(Qt::OddEvenFill);
        painter.drawPath(ring);
        break;
    }
    case Symbol::lightbulb: {
        painter.drawEllipse(QPointF(12, 9.5), 6.8, 6.8);
        painter.drawRect(QRectF(9, 13, 6, 4.5));
        painter.drawRoundedRect(QRectF(9.2, 18.3, 5.6, 1.8), 0.9, 0.9);
        painter.drawRoundedRect(QRectF(10, 20.8, 4, 1.6), 0.8, 0.8);
        break;
    }
    case Symbol::arrowUpRight: {
        QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(6, 18), QPointF(18, 6));
        painter.drawPolyline(QPolygonF({QPointF(8.5, 6), QPointF(18, 6), QPointF(18, 15.5)}));
        break;
    }
    case Symbol::checkmarkCircle: {
        QPainterPath p;
        p.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPathStroker stroker;
        stroker.setWidth(2.6);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath tick;
        tick.moveTo(7.3, 12.3);
        tick.lineTo(10.6, 15.6);
        tick.lineTo(16.8, 8.8);
        // A bare line has no area to subtract, so the stroker first turns the tick into an outline
        // 2.6 wide. The background then shows through the tick.
        p = p.subtracted(stroker.createStroke(tick));
        painter.drawPath(p);
        break;
    }
    case Symbol::minusCircle: {
        QPainterPath p;
        p.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(6.5, 10.7, 11, 2.6), 1.3, 1.3);
        painter.drawPath(p.subtracted(bar));
        break;
    }
    case Symbol::camera: {
        QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(3, 3, 18, 18), 5.5, 5.5);
        painter.drawEllipse(QPointF(12, 12), 4.3, 4.3);
        // The body and lens are outlines; the small dot is filled, so pen and brush swap roles.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(17, 7), 1.3, 1.3);
        break;
    }
    case Symbol::musicNote: {
        painter.drawEllipse(QPointF(8.5, 18), 4, 3.2);
        painter.drawRect(QRectF(10.6, 3, 2.4, 15));
        QPainterPath flag;
        flag.moveTo(13, 3);
        flag.cubicTo(15, 6.5, 19.5, 6.5, 18.5, 11.5);
        flag.cubicTo(17.5, 8.8, 15, 8.2, 13, 8);
        flag.closeSubpath();
        painter.drawPath(flag);
        break;
    }
    case Symbol::bubble: {
        QPainterPath p;
        p.addEllipse(QRectF(2.5, 3.5, 19, 15));
        QPainterPath tail;
        tail.moveTo(5, 14);
        tail.lineTo(3, 21.5);
        tail.lineTo(10, 17);
        tail.closeSubpath();
        // united() merges the tail with the bubble. Simply added to one path, their overlap would
        // become a hole under the default odd-even rule.
        painter.drawPath(p.united(tail));
        break;
    }
    case Symbol::bolt: {
        QPainterPath p;
        p.moveTo(14, 1.5);
        p.lineTo(4.5, 13.5);
        p.lineTo(11, 13.5);
        p.lineTo(9.5, 22.5);
        p.lineTo(19.5, 10);
        p.lineTo(13, 10);
        p.closeSubpath();
        painter.drawPath(p);
        break;
    }
    case Symbol::tv: {
        painter.drawRoundedRect(QRectF(2, 4.5, 20, 13.5), 2.5, 2.5);
        painter.drawRoundedRect(QRectF(7, 19.5, 10, 2), 1, 1);
        break;
    }
    case Symbol::globe: {
        QPen pen(colour, 1.9);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        painter.drawEllipse(QPointF(12, 12), 4.2, 9.5);
        painter.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        painter.drawLine(QPointF(12, 2.5), QPointF(12, 21.5));
        // At this height, 4.8 from the centre, the circle spans about 3.8 to 20.2, so lines from 4
        // to 20 just meet it.
        painter.drawLine(QPointF(4, 7.2), QPointF(20, 7.2));
        painter.drawLine(QPointF(4, 16.8), QPointF(20, 16.8));
        break;
    }
    case Symbol::puzzlePiece: {
        // The browser's extensions button: a square piece with a knob on top and on the right.
        QPainterPath p;
        p.addRoundedRect(QRectF(3, 7, 13, 13), 1.6, 1.6);
        p.addEllipse(QPointF(9.5, 6), 3, 3);
        p.addEllipse(QPointF(17, 13.5), 3, 3);
        // The knobs overlap the square, and the winding rule keeps those overlaps filled. It is
        // set before simplified(), which merges the three shapes into one outline.
        p.setFillRule(Qt::WindingFill);
        painter.drawPath(p.simplified());
        break;
    }
    case Symbol::wifi: {
        QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap);
        // The arcs below share the centre (12, 19) and run from 45° to 135°, given in sixteenths
        // of a degree. Their loop variable `r` hides the target rectangle.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Three arcs over a dot, opening upwards.
        for (double r : {4.5, 9.0, 13.5})
            painter.drawArc(QRectF(12 - r, 19 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(12, 18.5), 1.8, 1.8);
        break;
    }
    case Symbol::battery75: {
        painter.setPen(QPen(colour, 1.3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(1.5, 7, 18.5, 10), 2.6, 2.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // 14.9 is the width of a full charge, so three quarters is 11.175 and the fill ends near
        // 14.5. The last rectangle is the battery's contact.
        painter.drawRoundedRect(QRectF(3.3, 8.8, 14.9 * 0.75, 6.4), 1.2, 1.2);
        painter.drawRoundedRect(QRectF(21, 10, 1.8, 4), 0.8, 0.8);
        break;
    }
    }
    // Gives the caller back its own transform, pen, brush and render hints.
    painter.restore();
}

// Renders at twice the asked side for sharp edges on high-density screens: a 14 pixel icon is
// drawn on 28 × 28 pixels.
QIcon icon(Symbol symbol, const QColor& colour, int side) {
    QPixmap pixmap(side * 2, side * 2);
    // A new pixmap has undefined contents, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, symbol, QRectF(0, 0, side * 2, side * 2), colour);
    painter.end();
    // Set only after painting. Earlier, the painter would count in 14 logical units and the 28
    // wide drawing would run off the pixmap.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace Symbols

SymbolView::SymbolView(Symbol symbol, const QColor& colour, int side, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_colour(colour) {
    // The fixed square keeps layouts from stretching the symbol, which fills the whole widget.
    setFixedSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Symbols::paint(painter, m_symbol, QRectF(rect()), m_colour);
}
