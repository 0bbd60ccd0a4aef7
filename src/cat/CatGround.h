#pragma once

#include "platform/Geometry.h"

class DeskSettings;
class ScreenGeometry;

// Where the cat may stand: the scale of its renderer units, the band of each screen its
// foot point is kept in, and its home. In global points with y growing upwards.
class CatGround {
public:
    CatGround(const DeskSettings& settings, ScreenGeometry& geometry);

    // Points per renderer unit: the cat's size over 320, read afresh at every use.
    double scale() const;
    // Keeps a foot point where the whole cat shows on the screen it is over.
    Point clampToScreen(Point p) const;
    // The saved home, else near the lower right corner of the main screen; kept on its screen.
    Point home() const;
    // Remembers a new home; read back by home() and the settings.
    void storeHome(Point home) const;

    ScreenGeometry& geometry() const { return m_geometry; }

private:
    const DeskSettings& m_settings;
    ScreenGeometry& m_geometry;
};
