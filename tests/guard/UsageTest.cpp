#include "RecordingUsageSink.h"

#include <gtest/gtest.h>

// The hook is a no-op: it must neither fail nor leave anything behind,
// and an installed sink (tests only) sees each call as made.
TEST(Usage, CallsRunToTheEndAndReachTheSinkAsMade) {
    RecordingUsageSink sink;
    trackOnce("app_installed");
    trackOnce("browser_access", QString("browser_com.google.Chrome"),
              {{"browser", QString("Google Chrome")}, {"granted", true}});
    track("focus_started", {{"minutes", qint64(25)}});
    ASSERT_EQ(sink.events().size(), 3);
    EXPECT_TRUE(sink.events()[0].once);
    EXPECT_FALSE(sink.events()[0].onceKey.has_value());
    EXPECT_EQ(sink.events()[1].onceKey, QString("browser_com.google.Chrome"));
    EXPECT_EQ(std::get<bool>(sink.events()[1].properties["granted"]), true);
    EXPECT_FALSE(sink.events()[2].once);
}

TEST(Usage, WithoutSinkNothingIsRecorded) {
    track("tab_closed", {{"list", QString("focus")}});
    trackOnce("tour_finished");
    SUCCEED();
}
