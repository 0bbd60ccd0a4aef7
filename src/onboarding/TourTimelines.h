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

} // namespace TourTimelines
