#pragma once

#include "platform/Geometry.h"

#include <QString>

#include <functional>
#include <optional>

// How the paw strikes: timings in seconds, the side it swings to and where it lands,
// relative to the foot point in renderer units with y growing downwards.
struct CatSwatMove {
    double dur = 1.0;
    double hold = 0.45;
    int side = -1;
    Point target{-58, -10};
    friend bool operator==(const CatSwatMove&, const CatSwatMove&) = default;
};

// The page that draws the cat, as the behaviour engine sees it.
class CatRenderer {
public:
    virtual ~CatRenderer();

    virtual void configure(const QString& breed, const QString& style) = 0;
    virtual void play(const QString& name, int facing, bool restart,
                      const std::optional<CatSwatMove>& swat = std::nullopt) = 0;
    virtual void setPlaying(bool playing) = 0;
    // Told the cat's box around the foot point in renderer units, y down, whenever it changes.
    virtual void setBoxHandler(std::function<void(const Rect&)> handler) = 0;
};
