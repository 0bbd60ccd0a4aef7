/*
 * Builds a cat's head as a vector path and paints it in two ways: straight into a caller's
 * rectangle, or onto a transparent square image for the tray. Both start from catHeadPath, which
 * scales its points first; the callers then move the path into place. The tray version takes the
 * colour of its rim and clock digits from haloColourFor, so the caller picks only the head's
 * colour.
 */
#include "menubar/view/CatHead.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

QPainterPath catHeadPath(double s, bool withEyes) {
    auto p = [s](double x, double y) { return QPointF(x * s, y * s); };
    QPainterPath path;
    path.moveTo(p(50, 88));
    path.cubicTo(p(22, 88), p(5, 76), p(4, 56));
    path.cubicTo(p(3, 38), p(4, 20), p(7, 4));
    path.lineTo(p(35, 24));
    path.cubicTo(p(44, 20), p(56, 20), p(65, 24));
    path.lineTo(p(93, 4));
    path.cubicTo(p(96, 20), p(97, 38), p(96, 56));
    path.cubicTo(p(95, 76), p(78, 88), p(50, 88));
    path.closeSubpath();
    if (withEyes) {
        path.moveTo(p(15, 50));
        path.lineTo(p(42, 60));
        path.cubicTo(p(41, 69), p(34, 74), p(26, 74));
        path.cubicTo(p(17, 73), p(13, 62), p(15, 50));
        path.closeSubpath();
        path.moveTo(p(85, 50));
        path.lineTo(p(58, 60));
        path.cubicTo(p(59, 69), p(66, 74), p(74, 74));
        path.cubicTo(p(83, 73), p(87, 62), p(85, 50));
        path.closeSubpath();
    }
    // A point inside an eye lies within two subpaths, the head and the eye, and the odd-even rule
    // counts that as outside. The eyes become holes whichever way their outlines run.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

bool drawCatHead(QPainter& painter, bool dim, const QRectF& rect, const QColor& colour) {
    QPainterPath path = catHeadPath(rect.width() / 100.0);
    path.translate(rect.topLeft());
    QColor fill = colour;
    fill.setAlphaF(dim ? kDimAlpha : 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.restore();
    return true;
}

QColor headColourFor(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() >= 128 ? QColor(Qt::black)
                                                              : QColor(Qt::white);
}

QColor haloColourFor(const QColor& head) {
    return head.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

QImage statusIconImage(const StatusIcon& icon, const QColor& colour, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The head's 100 × 88 design sits centred in the square, a little smaller than the square
    // to leave room for its rim.
    const double scale = side * 0.9 / 100.0;
    // The path spans y 4 to 88, so it is 84 tall and starts 4 below its origin. At side 100 the
    // scale is 0.9 and the offset (5, 8.6), which leaves 12.2 both above the ears and below the
    // chin.
    const QPointF offset((side - 100 * scale) / 2, (side - 84 * scale) / 2 - 4 * scale);
    const double alpha = icon.dim ? kDimAlpha : 1.0;
    QColor fill = colour;
    fill.setAlphaF(alpha);
    // No tray tells us its colour: a rim and eyes of the opposite colour make the head read
    // on dark and light panels alike.
    QColor halo = haloColourFor(colour);
    halo.setAlphaF(alpha);
    QPainterPath outline = catHeadPath(scale, false);
    outline.translate(offset);
    painter.setPen(
        QPen(halo, std::max(2.0, side * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(halo);
    painter.drawPath(outline);
    painter.setPen(Qt::NoPen);
    if (icon.clock.isEmpty()) {
        QPainterPath path = catHeadPath(scale);
        path.translate(offset);
        painter.fillPath(path, fill);
        return image;
    }
    painter.fillPath(outline, fill);
    QFont font;
    font.setBold(true);
    // At side 22 a clock of "25" gets 10 pixels and "120" gets 8; the floor of 7 holds for smaller
    // icons.
    font.setPixelSize(std::max(7, int(side * (icon.clock.size() > 2 ? 0.40 : 0.48))));
    painter.setFont(font);
    painter.setPen(halo);
    painter.drawText(QRectF(0, offset.y() + side * 0.22, side, side * 0.56), Qt::AlignCenter,
                     icon.clock);
    return image;
}
