#include "menubar/view/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace Symbols {

void paint(QPainter& painter, Symbol symbol, const QRectF& r, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(r.topLeft());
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
            painter.save();
            painter.translate(12, 12);
            painter.rotate(i * 45);
            painter.drawRoundedRect(QRectF(-2.2, -11, 4.4, 6), 1, 1);
            painter.restore();
        }
        QPainterPath ring;
        ring.addEllipse(QPointF(12, 12), 7.5, 7.5);
        ring.addEllipse(QPointF(12, 12), 3.2, 3.2);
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
        tri.setFillRule(Qt::OddEvenFill);
        painter.drawPath(tri);
        break;
    }
    case Symbol::timer: {
        painter.drawRoundedRect(QRectF(9.5, 1.5, 5, 2.6), 1, 1);
        QPen pen(colour, 2.4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 13.5), 8.3, 8.3);
        painter.drawLine(QPointF(12, 13.5), QPointF(12, 8.5));
        break;
    }
    case Symbol::lock: {
        painter.drawRoundedRect(QRectF(4.5, 10.5, 15, 11.5), 2.4, 2.4);
        QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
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
    }
    painter.restore();
}

QIcon icon(Symbol symbol, const QColor& colour, int side) {
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, symbol, QRectF(0, 0, side * 2, side * 2), colour);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace Symbols
