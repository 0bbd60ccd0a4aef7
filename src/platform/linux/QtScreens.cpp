/*
 * Reports screen geometry from Qt, converted to global coordinates measured from the primary
 * screen. Both queries read Qt afresh on each call and give an empty result when there is no
 * primary screen.
 */
#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

ScreenInfo infoFor(const QScreen* screen, const QRectF& primary) {
    // QRectF keeps x + width; QRect::bottom() would be one short.
    return {QtScreens::toGlobal(QRectF(screen->geometry()), primary),
            QtScreens::toGlobal(QRectF(screen->availableGeometry()), primary)};
}

} // namespace

Rect QtScreens::toGlobal(const QRectF& qtRect, const QRectF& primary) {
    return globalFromQt(qtRect, primary);
}

QList<ScreenInfo> QtScreens::screens() const {
    QList<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return list;
    const QRectF primaryRect(primary->geometry());
    // The primary screen comes first, and the loop skips it to avoid listing it twice.
    list.append(infoFor(primary, primaryRect));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            list.append(infoFor(screen, primaryRect));
    }
    return list;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    const QWindow* focus = QGuiApplication::focusWindow();
    // The focused window's screen wins over the primary one, but the primary's geometry still sets
    // the origin.
    const QScreen* screen = focus && focus->screen() ? focus->screen() : primary;
    return infoFor(screen, QRectF(primary->geometry()));
}
