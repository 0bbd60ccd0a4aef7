// Qt's y-down desktop turned into global points with y growing upwards.

#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

struct ConversionCase {
    const char* scenario;
    QRectF primary;
    QRectF qt;
    Rect expected;
};

TEST(QtScreens, ConvertsQtRectanglesToGlobalPoints) {
    const QRectF primary(0, 0, 1920, 1080);
    const ConversionCase cases[] = {
        {"the primary itself", primary, primary, {0, 0, 1920, 1080}},
        {"the primary without a 30-point top panel",
         primary,
         QRectF(0, 30, 1920, 1050),
         {0, 0, 1920, 1050}},
        {"the primary without a 40-point bottom panel",
         primary,
         QRectF(0, 0, 1920, 1040),
         {0, 40, 1920, 1040}},
        {"a screen left of and above the primary, at negative Qt coordinates",
         primary,
         QRectF(-1280, -1024, 1280, 1024),
         {-1280, 1080, 1280, 1024}},
        {"a screen left of and half above the primary",
         primary,
         QRectF(-1280, -512, 1280, 1024),
         {-1280, 568, 1280, 1024}},
        {"a screen below the primary",
         primary,
         QRectF(0, 1080, 1920, 1080),
         {0, -1080, 1920, 1080}},
        {"a primary that is not at Qt's origin",
         QRectF(1280, 200, 1920, 1080),
         QRectF(0, 0, 1280, 1024),
         {-1280, 256, 1280, 1024}},
        {"a window at the top of a 900-point primary",
         QRectF(0, 0, 1440, 900),
         QRectF(10, 0, 800, 700),
         {10, 200, 800, 700}},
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
    EXPECT_EQ(list.first().frame.x, 0);
    EXPECT_EQ(list.first().frame.y, 0);
    EXPECT_EQ(list.first().frame.width, primary->geometry().width());
    EXPECT_EQ(list.first().frame.height, primary->geometry().height());
    // Without a window of ours in focus, the main screen is the primary.
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(screens.mainScreen(), list.first());
}

} // namespace
