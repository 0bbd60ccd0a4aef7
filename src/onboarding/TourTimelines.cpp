/*
 * Computes the tour's animation values from times and progress numbers, without keeping state
 * between frames. Looping stages first reduce the wall clock with loopPhase() and feed the phase
 * to their timetable; swinging parts turn elapsed time into a progress from 0 to 1 that the scale
 * and offset functions interpolate. Confetti is the exception in needing chance: makeConfetti()
 * draws it once, and confettiFrame() derives positions from those pieces.
 */
#include "onboarding/TourTimelines.h"

#include "platform/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TourTimelines {

double loopPhase(double wallTime, double period) {
    const double t = std::fmod(wallTime - kReferenceDate, period);
    // fmod keeps the sign of its first argument, so a time before the reference date is shifted
    // up: -1 in a 6-second loop becomes 5.
    return t < 0 ? t + period : t;
}

double easeInOut(double x) {
    x = std::clamp(x, 0.0, 1.0);
    // Solve the curve's x(s) = x for s, then give y(s).
    constexpr double x1 = 0.42, x2 = 0.58;
    auto bx = [&](double s) {
        const double u = 1 - s;
        return 3 * u * u * s * x1 + 3 * u * s * s * x2 + s * s * s;
    };
    // Bisection works because x(s) rises steadily over [0, 1]. Forty halvings narrow s far below
    // anything visible; by symmetry x = 0.5 gives 0.5.
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bx(s) < x)
            lo = s;
        else
            hi = s;
    }
    const double u = 1 - s;
    return 3 * u * s * s + s * s * s; // y1 = 0, y2 = 1
}

double swing(double elapsed, double duration) {
    if (elapsed <= 0 || duration <= 0)
        return 0;
    const double cycle = std::fmod(elapsed, 2 * duration);
    // The second half of the cycle runs backwards: with a duration of 14, an elapsed time of 21
    // gives 2 - 1.5 = 0.5.
    const double x = cycle <= duration ? cycle / duration : 2 - cycle / duration;
    return easeInOut(x);
}

double spring(double elapsed, double response) {
    if (elapsed <= 0)
        return 0;
    // The response must not be zero. After one response time the progress is about 0.986, and it
    // approaches 1 without overshooting.
    const double omega = 2 * std::numbers::pi / response;
    return 1 - (1 + omega * elapsed) * std::exp(-omega * elapsed);
}

const std::array<Blob, 4>& wallpaperBlobs() {
    static const std::array<Blob, 4> blobs{{
        {{76, 125, 255}, 420, 90, {-200, -110}, {-260, -150}},
        {{161, 92, 255}, 360, 90, {230, -140}, {280, -90}},
        {{255, 95, 143}, 380, 100, {-220, 150}, {-150, 190}},
        {{255, 179, 107}, 340, 90, {300, 210}, {260, 170}},
    }};
    return blobs;
}

QPointF blobOffset(const Blob& blob, double progress) {
    return blob.from + (blob.to - blob.from) * progress;
}

double rowLocalTime(double t, double cardOffset, int row) {
    // The result stays negative until the row's first turn, and rowStruck() treats that as not
    // struck: t = 1 with offset 2.4 and row 1 gives -1.85.
    return std::fmod(t - cardOffset - 0.45 * row, kRulesPeriod);
}

bool rowStruck(double localTime) {
    return localTime > 0 && localTime < 2.6;
}

double pawScale(double localTime) {
    return localTime < 0.25 ? 1.5 : 1.0;
}

double smooth(double x) {
    const double y = std::clamp(x, 0.0, 1.0);
    return y * y * (3 - 2 * y);
}

PromptFrame promptFrame(double t) {
    PromptFrame f;
    // The timetable in seconds: the cursor travels from 0.3 to 1.4, presses between 1.5 and 1.75,
    // the check mark comes in from 1.85 to 2.2 and fades from 3.4 to 3.8, which leaves a rest
    // before the loop restarts at 4.2.
    f.cursor = smooth((t - 0.3) / 1.1);
    const double appear = smooth((t - 1.85) / 0.35);
    const double fade = smooth((t - 3.4) / 0.4);
    f.success = appear * (1 - fade);
    f.pressed = t > 1.5 && t < 1.75;
    // The cursor glides from (170, 120) to (62, 54).
    f.cursorOffset = QPointF(170 - 108 * f.cursor, 120 - 66 * f.cursor);
    f.cursorScale = f.pressed ? 0.9 : 1.0;
    f.mockScale = 1 - 0.06 * f.success;
    f.mockOpacity = 1 - f.success;
    f.checkScale = 0.6 + 0.4 * f.success;
    f.checkOpacity = f.success;
    return f;
}

double pulseScale(double progress) {
    return 0.99 + 0.02 * progress;
}

QPointF arrowOffset(double progress) {
    return QPointF(205, 52 - 12 * progress);
}

std::vector<ConfettiPiece> makeConfetti(RandomSource& random) {
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * random.unit(); };
    std::vector<ConfettiPiece> pieces;
    pieces.reserve(kConfettiPieces);
    for (int i = 0; i < kConfettiPieces; ++i) {
        ConfettiPiece p;
        // Five draws per piece in this fixed order; reordering them changes the burst that a given
        // random sequence produces.
        p.x = in(0, 1);
        p.speed = in(160, 300);
        p.spin = in(-6, 6);
        p.size = in(5, 10);
        p.delay = in(0, 0.6);
        p.color = i % kConfettiColors;
        pieces.push_back(p);
    }
    return pieces;
}

std::vector<DrawnPiece> confettiFrame(const std::vector<ConfettiPiece>& pieces, double elapsed,
                                      double width, double height) {
    std::vector<DrawnPiece> out;
    if (elapsed >= kConfettiSeconds || pieces.empty())
        return out;
    // Opaque for three seconds, then a linear fade: 0.5 at 3.5 seconds.
    const double alpha = elapsed < 3 ? 1.0 : std::max(0.0, 4 - elapsed);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ConfettiPiece& p = pieces[i];
        const double dt = elapsed - p.delay;
        if (!(dt > 0))
            continue;
        // A piece starts 20 points above the top edge and accelerates: at speed 200, one second
        // after its delay, y is 40 + 200 - 20 = 220.
        const double y = 40 * dt * dt + p.speed * dt - 20;
        if (!(y < height + 20))
            continue;
        const double x = width * p.x + 18 * std::sin(10 * p.x + 3 * dt);
        // The index refers to the full list, since waiting or fallen pieces are left out and
        // positions in the result do not match.
        out.push_back({int(i), x, y, p.spin * dt, alpha});
    }
    return out;
}

} // namespace TourTimelines
