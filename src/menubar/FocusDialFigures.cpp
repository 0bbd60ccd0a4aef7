#include "menubar/FocusDialFigures.h"

#include <algorithm>
#include <cmath>

namespace FocusDialFigures {

double drawnFraction(double progress) {
    // std::min/std::max let NaN through, and an endless length is no length we know.
    if (!std::isfinite(progress))
        return kMinimumFraction;
    return std::max(std::min(progress, 1.0), kMinimumFraction);
}

Glow glow(bool running) {
    return running ? Glow{0.35, 8.0} : Glow{0.15, 4.0};
}

} // namespace FocusDialFigures
