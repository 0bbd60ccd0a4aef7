#pragma once

#include <QPointF>

#include <array>
#include <vector>

class RandomSource;

// The tour's moving pictures as numbers: every frame is a function of a time, so the views
// only draw and the tests read the same timetables.
namespace TourTimelines {

// Seconds from 1970 to 2001-01-01 00:00 UTC: the looping stages take their phase from there.
inline constexpr double kReferenceDate = 978'307'200.0;
// The loop phase of `wallTime` (seconds since 1970) in a loop of `period` seconds.
double loopPhase(double wallTime, double period);

// Ease-in-out (the standard cubic curve through (0.42, 0) and (0.58, 1)) of x in [0, 1].
double easeInOut(double x);
// An ease-in-out that swings 0 → 1 → 0 forever, `duration` seconds each way.
double swing(double elapsed, double duration);
// A critically damped spring's progress towards its target after `elapsed` seconds.
double spring(double elapsed, double response);

// A spring comes within 0.1 % of its target after this many times its response: the length
// of an animation that plays it.
inline constexpr double kSpringSettle = 1.47;
int springMilliseconds(double response);
// The spring as the easing of such an animation: progress 0..1 to 0..1, exactly 1 at the end.
double springEasing(double progress);

// The tour's moves between steps: the page slides and fades, the stage grows and fades, the
// dots spring to their new widths.
inline constexpr double kNavigationSpring = 0.45;
inline constexpr double kDotsSpring = 0.5;
inline constexpr double kPageSlide = 36;
inline constexpr double kStageGrowFrom = 0.96;
struct PageFrame {
    double oldOffset = 0; // x, points; the page that leaves
    double oldOpacity = 1;
    double newOffset = 0; // the page that comes in
    double newOpacity = 0;
};
// `progress` is the eased progress of the move.
PageFrame pageTransition(double progress, bool forward);
struct StageFrame {
    double oldOpacity = 1;
    double newScale = kStageGrowFrom; // about the stage's centre
    double newOpacity = 0;
};
StageFrame stageTransition(double progress);
inline constexpr double kDotHeight = 7;
inline constexpr double kDotWidth = 7;
inline constexpr double kCurrentDotWidth = 18;
inline constexpr double kDotSpacing = 6;
// The width of dot `dot` on the way from step `from` to step `to`.
double dotWidth(int dot, int from, int to, double progress);
// How much of the accent colour dot `dot` has (0: the plain dot colour).
double dotAccent(int dot, int from, int to, double progress);

// A picture that loops moves only in parts of its loop. `from` == `to` is a jump: one new
// frame at that moment. `fps`: the frames a second the motion needs.
struct Motion {
    double from = 0;
    double to = 0;
    int fps = 0;
};
struct MotionState {
    bool moving = false;
    int fps = 0;
    // Seconds to the next start or end of a motion.
    double untilChange = 0;
};
// Where `t` (seconds into a loop of `period`) is among the motions.
MotionState motionAt(const std::vector<Motion>& motions, double period, double t);

// The wallpaper: four blurred blobs gliding between two offsets, 14 s each way.
inline constexpr double kWallpaperSwing = 14.0;
struct Blob {
    std::array<int, 3> rgb;
    double width;
    double blur;
    QPointF from; // offsets from the centre, y down
    QPointF to;
};
const std::array<Blob, 4>& wallpaperBlobs();
QPointF blobOffset(const Blob& blob, double progress);

// The rules stage: 6-second loop, the focus card 2.4 s behind, rows 0.45 s apart.
inline constexpr double kRulesPeriod = 6.0;
inline constexpr double kFocusCardOffset = 2.4;
double rowLocalTime(double t, double cardOffset, int row);
bool rowStruck(double localTime);
double pawScale(double localTime);
// A row changes between its two looks with a spring of this response.
inline constexpr double kRowSpring = 0.3;
struct RowState {
    bool struck = false;
    double amount = 0; // 0: its plain look, 1: struck, in between while it springs
    double pawScale = 1;
};
RowState rulesRow(double t, double cardOffset, int row);
// The rows' changes, each followed by its spring.
std::vector<Motion> rulesMotions();

// The permission prompt stage: a 4.2-second loop.
inline constexpr double kPromptPeriod = 4.2;
double smooth(double x);
struct PromptFrame {
    double cursor = 0;  // 0 at rest, 1 over "Allow"
    double success = 0; // how far the check mark has taken over
    bool pressed = false;
    QPointF cursorOffset; // from the stage's centre, y down
    double cursorScale = 1;
    double mockScale = 1;
    double mockOpacity = 1;
    double checkScale = 0.6;
    double checkOpacity = 0;
};
PromptFrame promptFrame(double t);
// The extension shows in the browser's list once the click is over.
inline constexpr double kExtensionAddedAt = 1.75;
std::vector<Motion> promptMotions();

// The desk scene: the feed on the screen scrolls a card at a time, 3.6 s for three; steam
// rises from the mug every 2.4 s.
inline constexpr double kFeedPeriod = 3.6;
inline constexpr double kFeedCardStep = 112;
double feedOffset(double t); // points scrolled up, t into the loop
std::vector<Motion> feedMotions();
inline constexpr double kSteamPeriod = 2.4;
struct Steam {
    double opacity = 0;
    double rise = 0; // points up from its rest
};
Steam steam(double t);

// The try stage's card breathes between these, 1.6 s each way; the done stage's arrow bobs.
inline constexpr double kPulseSwing = 1.6;
double pulseScale(double progress);
inline constexpr double kBobSwing = 0.7;
QPointF arrowOffset(double progress);

// The paper burst.
inline constexpr int kConfettiPieces = 70;
inline constexpr double kConfettiSeconds = 4.0;
inline constexpr int kConfettiColors = 7; // orange, pink, yellow, green, blue, purple, white
struct ConfettiPiece {
    double x = 0;     // fraction of the width
    double speed = 0; // points per second, downwards
    double spin = 0;  // radians per second
    double size = 0;  // width in points; the height is half of it
    int color = 0;    // index into the palette
    double delay = 0; // seconds after the start
};
std::vector<ConfettiPiece> makeConfetti(RandomSource& random);
struct DrawnPiece {
    int index = 0;
    double x = 0;
    double y = 0; // y down, from the top edge
    double angle = 0;
    double alpha = 1;
};
// What one frame draws, in piece order.
std::vector<DrawnPiece> confettiFrame(const std::vector<ConfettiPiece>& pieces, double elapsed,
                                      double width, double height);
// When the last piece has left a canvas of that height, or the burst is over if sooner: after
// this nothing is drawn.
double confettiEnd(const std::vector<ConfettiPiece>& pieces, double height);

} // namespace TourTimelines
