/*
 * Gives the pointer's place only while it is over a visible window of this program. An event
 * filter on the whole application notes that window in m_over, and position reads the cursor only
 * when one is noted.
 */
#include "platform/linux/wayland/XwaylandPointer.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

XwaylandPointer::XwaylandPointer() {
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

XwaylandPointer::~XwaylandPointer() {
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

bool XwaylandPointer::eventFilter(QObject* watched, QEvent* event) {
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        // If the Enter of the next window comes before the Leave of the last, that Leave must not
        // clear the new one.
        if (event->type() == QEvent::Enter)
            m_over = window;
        else if (event->type() == QEvent::Leave && m_over == window)
            m_over = nullptr;
    }
    return false;
}

std::optional<Point> XwaylandPointer::position() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || !m_over || !m_over->isVisible())
        return std::nullopt;
    const QPoint at = QCursor::pos();
    const Rect global = globalFromQt(QRectF(at.x(), at.y(), 0, 0), QRectF(primary->geometry()));
    return Point{global.x, global.y};
}
