/*
 * Runs windowCovered over a table of made-up window lists and compares each answer with the
 * expected one. The lists run from front to back, our process has pid 1, and only windows ahead of
 * our own entry can cover it.
 */
#include "onboarding/WindowCover.h"

#include <gtest/gtest.h>

namespace {
WindowInfo at(qint64 pid, double x, double y, double w, double h) {
    return {pid, 0, x, y, w, h};
}
} // namespace

TEST(WindowCover, OnlyWhatIsInFrontOfOurWindowAndHidesAllOfItCovers) {
    const QRectF ours(100, 100, 760, 640);
    struct Row {
        const char* what;
        QList<WindowInfo> windows;
        bool covered;
    };
    // Our window spans y 100 to 740, so a window in front that ends at 739 leaves one point in
    // sight and does not cover it.
    const Row rows[] = {
        {"alone", {at(1, 100, 100, 760, 640)}, false},
        {"under a bigger one", {at(2, 0, 0, 1280, 800), at(1, 100, 100, 760, 640)}, true},
        {"a bigger one behind", {at(1, 100, 100, 760, 640), at(2, 0, 0, 1280, 800)}, false},
        {"one strip still shows", {at(2, 0, 0, 1280, 739), at(1, 100, 100, 760, 640)}, false},
        {"our frame a point off", {at(2, 0, 0, 1280, 800), at(1, 101, 99, 760, 641)}, true},
        {"not in the list", {at(2, 0, 0, 1280, 800)}, false},
        {"another window of ours elsewhere",
         {at(2, 0, 0, 1280, 800), at(1, 900, 0, 300, 300)},
         false},
        {"a window without bounds", {{2, 0, {}, {}, {}, {}}, at(1, 100, 100, 760, 640)}, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(windowCovered(r.windows, 1, ours), r.covered) << r.what;
}
