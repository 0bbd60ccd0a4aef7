#include "platform/linux/wayland/XwaylandPointer.h"

#include "platform/linux/x11/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>

XwaylandPointer::XwaylandPointer() : m_x(std::make_unique<X11Connection>()) {}

XwaylandPointer::~XwaylandPointer() = default;

std::optional<Point> XwaylandPointer::position() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || !m_x->isOpen())
        return std::nullopt;
    const auto at = m_x->call([this](Display* display) -> std::optional<QPoint> {
        Window root = None;
        Window child = None;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, m_x->root(), &root, &child, &rootX, &rootY, &winX, &winY,
                           &mask) ||
            child == None)
            return std::nullopt;
        return QPoint(rootX, rootY);
    });
    if (!at || !*at)
        return std::nullopt;
    // X's root in device pixels, as Qt's screens are placed.
    const double ratio = primary->devicePixelRatio();
    const QPointF logical(at->value().x() / ratio, at->value().y() / ratio);
    const Rect global = globalFromQt(QRectF(logical, QSizeF(0, 0)), QRectF(primary->geometry()));
    return Point{global.x, global.y};
}
