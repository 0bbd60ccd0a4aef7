// Qt's y-down desktop turned into global points with y growing upwards.

#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// `primary` and `qt` are in Qt's coordinates, with y at the top edge; the y of `expected` is the
// rectangle's bottom edge, measured up from the bottom of the primary.
struct ConversionCase {
    const char* scenario;
    QRectF primary;
    QRectF qt;
    Rect expected;
};

TEST(QtScreens, ConvertsQtRectanglesToGlobalPoints) {
    // The expected x is qt.x minus primary.x, and y is the primary's bottom minus the rectangle's
    // bottom. With the top panel: 1080 - (30 + 1050) = 0. With the primary at (1280, 200): x = 0 -
    // 1280 = -1280 and y = (200 + 1080) - (0 + 1024) = 256.
    const QRectF primary(0, 0, 1920, 1080);
    const ConversionCase cases[] = {
        {.scenario = "the primary itself",
         .primary = primary,
         .qt = primary,
         .expected = {0, 0, 1920, 1080}},
        {.scenario = "the primary without a 30-point top panel",
         .primary = primary,
         .qt = QRectF(0, 30, 1920, 1050),
         .expected = {0, 0, 1920, 1050}},
        {.scenario = "the primary without a 40-point bottom panel",
         .primary = primary,
         .qt = QRectF(0, 0, 1920, 1040),
         .expected = {0, 40, 1920, 1040}},
        {.scenario = "a screen left of and above the primary, at negative Qt coordinates",
         .primary = primary,
         .qt = QRectF(-1280, -1024, 1280, 1024),
         .expected = {-1280, 1080, 1280, 1024}},
        {.scenario = "a screen left of and half above the primary",
         .primary = primary,
         .qt = QRectF(-1280, -512, 1280, 1024),
         .expected = {-1280, 568, 1280, 1024}},
        {.scenario = "a screen below the primary",
         .primary = primary,
         .qt = QRectF(0, 1080, 1920, 1080),
         .expected = {0, -1080, 1920, 1080}},
        {.scenario = "a primary that is not at Qt's origin",
         .primary = QRectF(1280, 200, 1920, 1080),
         .qt = QRectF(0, 0, 1280, 1024),
         .expected = {-1280, 256, 1280, 1024}},
        {.scenario = "a window at the top of a 900-point primary",
         .primary = QRectF(0, 0, 1440, 900),
         .qt = QRectF(10, 0, 800, 700),
         .expected = {10, 200, 800, 700}},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(QtScreens::toGlobal(c.qt, c.primary), c.expected) << c.scenario;
}

TEST(QtScreens, ThePrimaryScreenComesFirstAtTheOrigin) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        GTEST_SKIP() << "no screen";
    QtScreens screens;
    const auto list = screens.screens();
    ASSERT_EQ(list.size(), QGuiApplication::screens().size());
    // Measured from its own bottom left corner, the primary is at zero wherever Qt places it.
    EXPECT_EQ(list.first().frame.x, 0);
    EXPECT_EQ(list.first().frame.y, 0);
    EXPECT_EQ(list.first().frame.width, primary->geometry().width());
    EXPECT_EQ(list.first().frame.height, primary->geometry().height());
    // Without a window of ours in focus, the main screen is the primary.
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    // Holds only while no window has the focus, which is why that is asserted first: a window left
    // over from another test would upset it.
    EXPECT_EQ(screens.mainScreen(), list.first());
}

} // namespace
