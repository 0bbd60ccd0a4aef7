/*
 * Reports each screen's whole and usable rectangles, and which screen holds the focused window.
 * The work stays in Qt's y-down coordinates until the end: workArea() asks X where Qt's own answer
 * is not enough, infoFor() cuts that area to one screen, and toGlobal() flips the result against
 * the primary screen's geometry.
 */
#include "platform/linux/QtScreens.h"

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QtScreens::QtScreens() = default;
QtScreens::~QtScreens() = default;

ScreenInfo QtScreens::infoFor(const QScreen* screen, const QRectF& primary,
                              const std::optional<QRect>& workArea) const {
    QRect usable = screen->availableGeometry();
    // Two 1920x1080 screens side by side under a work area of 3840x1040 from the top left each
    // keep 1920x1040.
    if (workArea) {
        // A work area that misses the screen altogether says nothing of it.
        const QRect share = screen->geometry() & *workArea;
        if (!share.isEmpty())
            usable &= share;
    }
    // QRectF keeps x + width; QRect::bottom() would be one short.
    return {toGlobal(QRectF(screen->geometry()), primary), toGlobal(QRectF(usable), primary)};
}

std::optional<QRect> QtScreens::workArea() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || QGuiApplication::screens().size() < 2 ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    // The X connection is opened on first need, once, and kept for later calls.
    std::call_once(m_opened, [this] { m_x = std::make_unique<X11Connection>(); });
    const std::optional<QRect> area = x11WorkArea(*m_x);
    if (!area)
        return std::nullopt;
    // X's pixels to Qt's points.
    const qreal ratio = primary->devicePixelRatio();
    if (ratio == 1.0)
        return area;
    // Fractions round outwards: at a ratio of 2, a height of 1045 from the top is 522.5 and
    // becomes 523.
    return QRectF(area->x() / ratio, area->y() / ratio, area->width() / ratio,
                  area->height() / ratio)
        .toAlignedRect();
}

Rect QtScreens::toGlobal(const QRectF& qtRect, const QRectF& primary) {
    return globalFromQt(qtRect, primary);
}

QList<ScreenInfo> QtScreens::screens() const {
    QList<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return list;
    const QRectF primaryRect(primary->geometry());
    const std::optional<QRect> area = workArea();
    // The primary screen goes first, and the loop passes over it so that it is not listed twice.
    list.append(infoFor(primary, primaryRect, area));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            list.append(infoFor(screen, primaryRect, area));
    }
    return list;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    const QWindow* focus = QGuiApplication::focusWindow();
    // Without a focused window, or one with a screen, the primary screen stands in. The flip uses
    // the primary's geometry either way.
    const QScreen* screen = focus && focus->screen() ? focus->screen() : primary;
    return infoFor(screen, QRectF(primary->geometry()), workArea());
}
