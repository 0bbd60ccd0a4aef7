/*
 * Reads the pointer's place from Qt and turns it into global points with y growing upwards;
 * without a primary screen there is no place to give.
 */
#include "platform/linux/QtPointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

std::optional<Point> QtPointer::position() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    const QPoint at = QCursor::pos();
    const Rect global = globalFromQt(QRectF(at.x(), at.y(), 0, 0), QRectF(primary->geometry()));
    return Point{global.x, global.y};
}
