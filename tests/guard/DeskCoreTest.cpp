// The one object graph: what the program builds at start, over the services it is handed.

#include "FakeDesk.h"
#include "guard/AppUpdater.h"
#include "guard/BrowserScript.h"
#include "guard/ContextWatch.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <gtest/gtest.h>

namespace {

TEST(DeskSettingsShared, OneInstanceOverTheInstalledStore) {
    FakeDesk desk([](FakePlatform& p) { p.preferences.seed("breed", QString("miso")); });
    DeskSettings& first = DeskSettings::shared();
    // Addresses are compared, not values, so an equal copy of the settings would fail. The last
    // two checks tie that object to the platform's own store, where the breed was seeded.
    EXPECT_EQ(&first, &DeskSettings::shared());
    EXPECT_EQ(&first, &desk.core.settings());
    EXPECT_EQ(&first.store(), &desk.platform.preferences);
    EXPECT_EQ(first.breed(), "miso");
}

TEST(CatImage, SharedCacheGivesTheSamePictureTwice) {
    FakeDesk desk;
    const QImage a = catImage("duchess", "Duchess");
    EXPECT_FALSE(a.isNull());
    // QImage copies that share their pixels have the same cache key, so equal keys mean the second
    // call did not draw a new picture.
    EXPECT_EQ(catImage("duchess", "Duchess").cacheKey(), a.cacheKey());
}

TEST(DeskCore, TheSharedNamesAnswerTheGraphsObjects) {
    FakeDesk desk;
    EXPECT_TRUE(DeskCore::exists());
    EXPECT_EQ(&DeskCore::current(), &desk.core);
    EXPECT_EQ(&DeskStats::shared(), &desk.core.stats());
    EXPECT_EQ(&FocusSession::shared(), &desk.core.focus());
    EXPECT_EQ(&BrowserScript::shared(), &desk.core.script());
    EXPECT_EQ(&ScreenGeometry::shared(), &desk.core.geometry());
    EXPECT_EQ(&ContextWatch::shared(), &desk.core.camera());
    EXPECT_EQ(&CatImageCache::shared(), &desk.core.images());
}

TEST(DeskCore, TheSessionCreditsTheGraphsOwnStatistics) {
    // Once the session quietly built statistics of its own on first use.
    FakeDesk desk;
    desk.core.focus().start(25);
    // Moves the fake clock by a minute without waiting; the time is credited to the statistics by
    // the stop that follows.
    desk.platform.clock.advance(60);
    desk.core.focus().stop(false);
    EXPECT_GE(desk.core.stats().focusSecondsToday(), 60);
}

TEST(DeskCore, TheUpdaterStartsTheFrameworkAtItsStepOnce) {
    FakeDesk desk;
    // Building the graph must leave the updater alone; the framework is started by startUpdater,
    // and a second call returns the same object without another start in the log.
    EXPECT_TRUE(desk.platform.updater.log().isEmpty());
    AppUpdater& updater = desk.core.startUpdater();
    EXPECT_EQ(&desk.core.startUpdater(), &updater);
    EXPECT_EQ(&AppUpdater::shared(), &updater);
    EXPECT_EQ(desk.platform.updater.log().count(QStringLiteral("start")), 1);
}

TEST(DeskCore, GoneWithItsOwner) {
    { FakeDesk desk; }
    EXPECT_FALSE(DeskCore::exists());
    // The desk in the braces above is already destroyed, so a second graph can take its place and
    // current() must answer the new one.
    FakeDesk again;
    EXPECT_EQ(&DeskCore::current(), &again.core);
}

} // namespace
