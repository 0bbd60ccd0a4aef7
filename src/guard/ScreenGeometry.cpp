#include "guard/ScreenGeometry.h"

#include "platform/Screens.h"
#include "platform/WindowList.h"

#include <algorithm>

namespace {

ScreenGeometry::ScreenFrames framesOf(const ScreenInfo& screen) {
    return {screen.frame, screen.visibleFrame};
}

} // namespace

ScreenGeometry::ScreenGeometry(const Screens& screens, const WindowList& windows)
    : m_screens(screens), m_windows(windows) {}

ScreenGeometry::ScreenFrames ScreenGeometry::screenFrames(Point containing) {
    const QList<ScreenInfo> screens = m_screens.screens();
    std::optional<ScreenInfo> chosen;
    for (const ScreenInfo& s : screens) {
        // A point just off the edge (the cat's border, a rounded mouse position) still counts.
        if (s.frame.insetBy(-1, -1).contains(containing)) {
            chosen = s;
            break;
        }
    }
    if (!chosen)
        chosen = m_screens.mainScreen();
    if (!chosen && !screens.isEmpty())
        chosen = screens.first();
    if (chosen)
        m_lastScreen = framesOf(*chosen);
    return m_lastScreen;
}

ScreenGeometry::ScreenFrames ScreenGeometry::mainScreenFrames() {
    std::optional<ScreenInfo> chosen = m_screens.mainScreen();
    if (!chosen) {
        const QList<ScreenInfo> screens = m_screens.screens();
        if (!screens.isEmpty())
            chosen = screens.first();
    }
    if (chosen)
        m_lastScreen = framesOf(*chosen);
    return m_lastScreen;
}

double ScreenGeometry::primaryScreenHeight() const {
    const QList<ScreenInfo> screens = m_screens.screens();
    if (!screens.isEmpty())
        return screens.first().frame.height;
    if (const std::optional<ScreenInfo> main = m_screens.mainScreen())
        return main->frame.height;
    return kFallbackPrimaryHeight;
}

std::optional<Rect> ScreenGeometry::frontWindowFrame(qint64 pid) const {
    const QList<WindowInfo> windows = m_windows.onScreenWindows();
    std::optional<double> primaryHeight;
    for (const WindowInfo& w : windows) {
        if (w.ownerPid != pid || w.layer != 0)
            continue;
        // A missing number counts as 0; without a size the window is too small anyway.
        const double x = w.x.value_or(0);
        const double y = w.y.value_or(0);
        const double width = w.width.value_or(0);
        const double height = w.height.value_or(0);
        // Smaller ones are the browser's pop-ups and sheets, not its window.
        if (!(width > 200 && height > 150))
            continue;
        if (!primaryHeight)
            primaryHeight = primaryScreenHeight();
        return Rect{x, *primaryHeight - (y + height), width, height};
    }
    return std::nullopt;
}

Point ScreenGeometry::tabPoint(Browser::Flavor flavor, const TabInfo& tab, const Rect& window) {
    const double i = static_cast<double>(tab.tabIndex);
    const double n = static_cast<double>(tab.tabCount);
    switch (flavor) {
    case Browser::Flavor::safari: {
        // Tabs share the whole width of the tab bar under the toolbar.
        const double w = window.width / std::max(n, 1.0);
        double x = window.minX() + w * (i - 0.5);
        // In this order: in a narrow window the right-hand bound wins.
        x = std::max(x, window.minX() + 120);
        x = std::min(x, window.maxX() - 60);
        return {x, window.maxY() - 66};
    }
    case Browser::Flavor::chromium: {
        // Tabs sit in the title bar after the window buttons, with room kept at the right.
        double w = (window.width - 78 - 110) / n;
        if (!(w >= 28)) // also catches NaN
            w = 28;
        else if (w > 240)
            w = 240;
        double x = window.minX() + 78 + (i - 0.5) * w;
        x = std::min(x, window.maxX() - 60);
        return {x, window.maxY() - 20};
    }
    case Browser::Flavor::firefox: {
        // Tabs sit in a strip under the title bar (or in it, where Firefox draws its own)
        // after the tab list button, before the new-tab and all-tabs buttons; each between
        // its least and its greatest width. An overflowing strip scrolls the active tab into
        // its last slot at the latest.
        double w = (window.width - 44 - 78) / n;
        if (!(w >= 76)) // also catches NaN
            w = 76;
        else if (w > 225)
            w = 225;
        double x = window.minX() + 44 + (i - 0.5) * w;
        x = std::min(x, window.maxX() - 146);
        // Inside the tab both with and without a title bar of the window manager's above it.
        return {x, window.maxY() - 34};
    }
    case Browser::Flavor::arc: {
        // Tabs are listed down the sidebar.
        const double k = std::min(i, 12.0);
        double y = window.maxY() - 150 - 34 * (k - 1);
        y = std::max(y, window.minY() + 80);
        return {window.minX() + 120, y};
    }
    }
    return {window.midX(), window.midY()};
}
