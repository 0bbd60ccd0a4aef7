/*
 * Checks that the random source's draws lie between 0 and 1 and spread evenly, and that equal
 * seeds repeat the same sequence.
 */
#include "platform/linux/StdRandomSource.h"

#include <gtest/gtest.h>

namespace {

TEST(StdRandomSourceTest, DrawsStayInsideTheUnitIntervalAndSpreadOverIt) {
    StdRandomSource random;
    double sum = 0;
    int low = 0;
    int high = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const double r = random.unit();
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
        sum += r;
        low += r < 0.1 ? 1 : 0;
        high += r > 0.9 ? 1 : 0;
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    // Of 100000 draws about 10000 belong in each outer tenth; 1000 either way is accepted.
    EXPECT_NEAR(low, kDraws / 10, kDraws / 100);
    EXPECT_NEAR(high, kDraws / 10, kDraws / 100);
}

TEST(StdRandomSourceTest, SameSeedGivesTheSameWhims) {
    StdRandomSource a(7);
    StdRandomSource b(7);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.unit(), b.unit());
}

} // namespace
