#pragma once

// The figures the focus dial is drawn from, apart from the painting.
namespace FocusDialFigures {

inline constexpr double kMinimumFraction = 0.001;
inline constexpr double kLineWidth = 12.0;
inline constexpr double kPadding = 6.0;
inline constexpr double kBreatheScale = 1.015;
inline constexpr double kBreatheSeconds = 4.0;
inline constexpr double kProgressSeconds = 1.0;
inline constexpr double kTrackOpacity = 0.07;

struct Glow {
    double opacity;
    double radius;
    friend bool operator==(const Glow&, const Glow&) = default;
};

// The part of the ring drawn: never nothing, never more than the whole ring, and a
// progress that is not a number at all draws as the minimum.
double drawnFraction(double progress);
Glow glow(bool running);

} // namespace FocusDialFigures
