// The cat's weak link to the guard loop.

#include "cat/DriftWatcherLink.h"

#include <gtest/gtest.h>

namespace {

TEST(DriftWatcherLinkTest, LinkToAWatcherThatIsGoneReadsNothingAndClosesNothing) {
    DriftWatcherLink link(nullptr);
    EXPECT_FALSE(link.current());
    link.clearCurrent();
    Drift drift;
    drift.tab = TabInfo{QUrl(QStringLiteral("https://www.youtube.com/shorts/abc")), 1, 1};
    EXPECT_FALSE(link.closeIfStillDrifting(drift));
}

} // namespace
