#include "cat/CatGround.h"

#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <cmath>

CatGround::CatGround(const DeskSettings& settings, ScreenGeometry& geometry)
    : m_settings(settings), m_geometry(geometry) {}

double CatGround::scale() const {
    // A size that is no size at all would put the panel nowhere and divide by zero.
    double size = m_settings.catSize();
    if (!(size > 0) || !std::isfinite(size))
        size = DeskSettings::kDefaultCatSize;
    return size / 320.0;
}

Point CatGround::clampToScreen(Point p) const {
    const double s = scale();
    const Rect f = m_geometry.screenFrames(p).frame;
    // Upper bounds last: on a screen too small for both, they win.
    p.x = std::max(p.x, f.minX() + 120 * s);
    p.x = std::min(p.x, f.maxX() - 120 * s);
    p.y = std::max(p.y, f.minY() + 12 * s);
    p.y = std::min(p.y, f.maxY() - 205 * s);
    return p;
}

Point CatGround::home() const {
    if (const std::optional<Point> saved = m_settings.savedHome())
        return clampToScreen(*saved);
    const Rect visible = m_geometry.mainScreenFrames().visible;
    return clampToScreen({visible.maxX() - 230, visible.minY() + 26});
}

void CatGround::storeHome(Point home) const {
    Preferences& store = m_settings.store();
    store.setValue(PrefKey::homeX, home.x);
    store.setValue(PrefKey::homeY, home.y);
}
