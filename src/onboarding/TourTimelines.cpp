/*
 * Turns a time into the numbers that one frame of the tour needs: offsets, opacities, scales and
 * widths. No frame function keeps state: the looping ones take seconds into their loop, the moves
 * between steps an already eased progress. The rules, prompt and feed functions and their motion
 * lists spell out the same moments separately, so a time changed in one has to change in the
 * other. motionAt reads such a list to tell how fast to redraw and how long until something
 * changes. The paper burst draws its random values once, in makeConfetti, and depends only on
 * elapsed time and canvas size after that.
 */
#include "onboarding/TourTimelines.h"

#include "platform/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TourTimelines {

double loopPhase(double wallTime, double period) {
    // std::fmod keeps the sign of its first argument, so a clock before 2001 gives a negative
    // rest, which one period lifts back into the loop. With a period of 6, a time 7.5 s after the
    // reference gives 1.5, and one 1 s before it gives 5.
    const double t = std::fmod(wallTime - kReferenceDate, period);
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
    // Bisection works because bx rises steadily from 0 to 1 here; forty halvings narrow s to about
    // 1e-12.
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
    // The second half runs backwards: with a duration of 14, an elapsed time of 21 gives 2 − 1.5 =
    // 0.5.
    const double x = cycle <= duration ? cycle / duration : 2 - cycle / duration;
    return easeInOut(x);
}

double spring(double elapsed, double response) {
    if (elapsed <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    return 1 - (1 + omega * elapsed) * std::exp(-omega * elapsed);
}

int springMilliseconds(double response) {
    return int(std::lround(kSpringSettle * response * 1000));
}

double springEasing(double progress) {
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    // The spring in units of its own settling time, scaled so that it lands on 1.
    constexpr double kEnd = 2 * std::numbers::pi * kSpringSettle;
    auto x = [](double u) { return 1 - (1 + u) * std::exp(-u); };
    // The response cancels out, so one curve serves every spring. Unscaled, it would stop about
    // 0.1 % short and jump at the end.
    return x(kEnd * progress) / x(kEnd);
}

PageFrame pageTransition(double progress, bool forward) {
    const double p = std::clamp(progress, 0.0, 1.0);
    const double towards = forward ? 1 : -1;
    // Both pages move the same way and stay kPageSlide apart: forward at p = 0.25, the old one is
    // at −9 and the new one at 27.
    return {.oldOffset = -towards * kPageSlide * p,
            .oldOpacity = 1 - p,
            .newOffset = towards * kPageSlide * (1 - p),
            .newOpacity = p};
}

StageFrame stageTransition(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    return {.oldOpacity = 1 - p,
            .newScale = kStageGrowFrom + (1 - kStageGrowFrom) * p,
            .newOpacity = p};
}

double dotWidth(int dot, int from, int to, double progress) {
    auto width = [dot](int step) { return dot == step ? kCurrentDotWidth : kDotWidth; };
    // One dot shrinks by what the other grows, so the row keeps its total width: halfway, both are
    // 12.5 wide.
    return width(from) + (width(to) - width(from)) * progress;
}

double dotAccent(int dot, int from, int to, double progress) {
    return (dot == from ? 1 - progress : 0.0) + (dot == to ? progress : 0.0);
}

MotionState motionAt(const std::vector<Motion>& motions, double period, double t) {
    MotionState state;
    if (period <= 0)
        return state;
    t = std::fmod(t, period);
    if (t < 0)
        t += period;
    // A wake-up a hair early counts as on time.
    constexpr double kEarly = 1e-3;
    for (const Motion& m : motions) {
        for (double edge : {m.from, m.to, m.from + period}) {
            // For a motion that starts at 0, a t of 5.9995 in a 6-second loop is just short of the
            // next start and becomes 0. Without this, an early timer would find the old state and
            // ask for another wait of under a millisecond.
            if (edge > t && edge - t <= kEarly)
                t = edge >= period ? edge - period : edge;
        }
    }
    double next = period * 2;
    for (const Motion& m : motions) {
        // The end is exclusive, so a jump with equal ends never counts as moving; it matters only
        // as an edge below.
        if (m.to > m.from && m.from <= t && t < m.to) {
            state.moving = true;
            state.fps = std::max(state.fps, m.fps);
        }
        for (double edge : {m.from, m.to}) {
            // An edge exactly at t counts as a whole loop away; otherwise the wait would be 0 and
            // the caller would wake again at once.
            const double ahead = edge > t ? edge - t : edge + period - t;
            next = std::min(next, ahead);
        }
    }
    // With no motions, next is still two periods, and the answer becomes one period.
    state.untilChange = std::min(next, period);
    return state;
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
    // This can be negative early in the loop, and rowStruck then says no. That holds for t within
    // the loop: the lowest value is 0 − 2.4 − 0.9 = −3.3, which stands for 2.7 s, already past the
    // 2.6 s of being struck.
    return std::fmod(t - cardOffset - 0.45 * row, kRulesPeriod);
}

bool rowStruck(double localTime) {
    return localTime > 0 && localTime < 2.6;
}

double pawScale(double localTime) {
    return localTime < 0.25 ? 1.5 : 1.0;
}

RowState rulesRow(double t, double cardOffset, int row) {
    const double local = rowLocalTime(t, cardOffset, row);
    RowState state;
    state.struck = rowStruck(local);
    // Seconds since the row last changed: struck at its start, back at 2.6 s after it.
    const double off = cardOffset + 0.45 * row + 2.6;
    // For the first row at t = 2.7, the row came back 0.1 s ago; the spring has covered about
    // 0.62, so amount is 0.38. Both looks last longer than the 0.441 s the spring needs, so each
    // change starts from a settled row.
    double since = state.struck ? local : std::fmod(t - off, kRulesPeriod);
    if (since < 0)
        since += kRulesPeriod;
    const double settled = spring(since, kRowSpring);
    state.amount = state.struck ? settled : 1 - settled;
    state.pawScale = state.struck ? pawScale(local) : 1.0;
    return state;
}

std::vector<Motion> rulesMotions() {
    std::vector<Motion> out;
    const double settle = kSpringSettle * kRowSpring;
    for (double card : {0.0, kFocusCardOffset}) {
        for (int row = 0; row < 3; ++row) {
            const double on = card + 0.45 * row;
            out.push_back({on, on + settle, 30});
            // The last of these ends at 6.341, past the loop's end. motionAt does not carry that
            // tail over, but the first row's spring from 0 to 0.441 covers the same moments.
            out.push_back({on + 2.6, on + 2.6 + settle, 30});
        }
    }
    return out;
}

double smooth(double x) {
    const double y = std::clamp(x, 0.0, 1.0);
    return y * y * (3 - 2 * y);
}

PromptFrame promptFrame(double t) {
    PromptFrame f;
    f.cursor = smooth((t - 0.3) / 1.1);
    const double appear = smooth((t - 1.85) / 0.35);
    const double fade = smooth((t - 3.4) / 0.4);
    // The fade is 0 until 3.4, so the product rises from 1.85 to 2.2, holds at 1, and falls from
    // 3.4 to 3.8.
    f.success = appear * (1 - fade);
    f.pressed = t > 1.5 && t < 1.75;
    f.cursorOffset = QPointF(170 - 108 * f.cursor, 120 - 66 * f.cursor);
    f.cursorScale = f.pressed ? 0.9 : 1.0;
    f.mockScale = 1 - 0.06 * f.success;
    f.mockOpacity = 1 - f.success;
    f.checkScale = 0.6 + 0.4 * f.success;
    f.checkOpacity = f.success;
    return f;
}

std::vector<Motion> promptMotions() {
    // The entries with equal ends are the press, the release together with the extension's
    // arrival, and the cursor's return to its start when the loop begins again.
    return {{0.3, 1.4, 60},  {1.5, 1.5, 0},  {kExtensionAddedAt, kExtensionAddedAt, 0},
            {1.85, 2.2, 30}, {3.4, 3.8, 30}, {0, 0, 0}};
}

double feedOffset(double t) {
    const double x = std::fmod(t, kFeedPeriod) / kFeedPeriod;
    if (x < 0.3)
        return 0;
    if (x < 0.5)
        return kFeedCardStep * easeInOut((x - 0.3) / 0.2);
    if (x < 0.8)
        return kFeedCardStep;
    // The loop ends two cards up, at 224 points, and starts again at 0; the last entry of
    // feedMotions stands for that jump.
    return kFeedCardStep * (1 + easeInOut((x - 0.8) / 0.2));
}

std::vector<Motion> feedMotions() {
    return {{0.3 * kFeedPeriod, 0.5 * kFeedPeriod, 60},
            {0.8 * kFeedPeriod, kFeedPeriod, 60},
            {0, 0, 0}};
}

Steam steam(double t) {
    const double x = std::fmod(t, kSteamPeriod) / kSteamPeriod;
    Steam s;
    s.rise = 12 * easeInOut(x) - 4;
    // Opacity is 0 at both ends of the loop, which hides the drop in rise from 8 back to −4.
    s.opacity = x < 0.5 ? 0.8 * easeInOut(x / 0.5) : 0.8 * (1 - easeInOut((x - 0.5) / 0.5));
    return s;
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
        // Each piece takes five random values in this order, so reordering these lines changes the
        // burst a given sequence produces.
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
    const double alpha = elapsed < 3 ? 1.0 : std::max(0.0, 4 - elapsed);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ConfettiPiece& p = pieces[i];
        const double dt = elapsed - p.delay;
        if (!(dt > 0))
            continue;
        // Pieces start 20 points above the canvas and are dropped 20 below it, so they neither
        // appear nor vanish at a visible edge. confettiEnd solves this same equation and has to
        // follow any change to it.
        const double y = 40 * dt * dt + p.speed * dt - 20;
        if (!(y < height + 20))
            continue;
        const double x = width * p.x + 18 * std::sin(10 * p.x + 3 * dt);
        out.push_back({int(i), x, y, p.spin * dt, alpha});
    }
    return out;
}

} // namespace TourTimelines

namespace TourTimelines {

double confettiEnd(const std::vector<ConfettiPiece>& pieces, double height) {
    double end = 0;
    for (const ConfettiPiece& p : pieces) {
        // 40 dt² + speed dt − 20 = height + 20
        const double c = height + 40;
        // The positive root: for a height of 600 and a speed of 240, c is 640 and dt is (−240 +
        // 400) / 80 = 2. A delay of 0.5 makes that piece leave at 2.5 s.
        const double dt = (-p.speed + std::sqrt(p.speed * p.speed + 160 * c)) / 80;
        end = std::max(end, p.delay + dt);
    }
    return std::min(end, kConfettiSeconds);
}

} // namespace TourTimelines
