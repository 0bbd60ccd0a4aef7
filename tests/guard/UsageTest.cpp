#include "LogCapture.h"
#include "RecordingUsageSink.h"

#include <QDir>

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

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The program installs no sink: a call then reaches no recorder that was there before, says
// nothing in the log (a property can hold an address) and keeps nothing open.
TEST(Usage, WithoutSinkNothingIsRecorded) {
    RecordingUsageSink earlier;
    setUsageSink(nullptr);
    const int descriptors = openDescriptors();
    const LogCapture log;
    track("tab_closed", {{"list", QString("focus")}, {"url", QString("https://example.com/a")}});
    trackOnce("tour_finished");
    trackOnce("browser_access", QString("browser_org.chromium.Chromium"), {{"granted", true}});
    EXPECT_TRUE(earlier.events().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(openDescriptors(), descriptors);
}
