#pragma once

#include "guard/Browser.h"
#include "platform/Geometry.h"

#include <optional>

class Screens;
class WindowList;

// Where things are on the desktop, in global points with y growing upwards: the screen
// under a point, the main screen, a process's front window and a browser's tab.
class ScreenGeometry {
public:
    struct ScreenFrames {
        Rect frame;   // the whole screen
        Rect visible; // without the panels and docks
        friend bool operator==(const ScreenFrames&, const ScreenFrames&) = default;
    };

    // What we answer before any screen has been seen.
    static constexpr ScreenFrames kInitialScreen = {{0, 0, 1440, 900}, {0, 0, 1440, 875}};
    static constexpr double kFallbackPrimaryHeight = 900;

    ScreenGeometry(const Screens& screens, const WindowList& windows);

    // The one instance the program uses, owned by the DeskCore (guard/DeskCore.h).
    static ScreenGeometry& shared();

    // The screen holding the point (borders within 1 point count), else the main screen,
    // else the first. Without any screen, the last one found.
    ScreenFrames screenFrames(Point containing);
    ScreenFrames mainScreenFrames();
    double primaryScreenHeight() const;
    // The front window of that process big enough to be a browser window, if any.
    std::optional<Rect> frontWindowFrame(qint64 pid) const;
    // Where the handle of the active tab probably is in that browser window.
    static Point tabPoint(Browser::Flavor flavor, const TabInfo& tab, const Rect& window);

    ScreenFrames lastScreen() const { return m_lastScreen; }

private:
    const Screens& m_screens;
    const WindowList& m_windows;
    ScreenFrames m_lastScreen = kInitialScreen;
};
