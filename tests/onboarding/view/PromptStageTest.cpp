/*
 * Reads what the prompt stage would draw, its button rectangle, pointer position and texts,
 * straight from the object, so no window is shown and no pixels are compared. The fixture gives
 * every test a new stage of one fixed size. Time comes in only as a number handed to promptFrame,
 * whose frame pointerTip turns into a point, so no clock runs.
 */
#include "onboarding/TourTimelines.h"
#include "onboarding/view/TourStages.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using TourTimelines::promptFrame;

struct PromptStageTest : ::testing::Test {
    StageServices services;
    PromptStage stage{services, nullptr};
    // The height of 340 is also where the window test expects the stage to end: its pages start at
    // 340 + 24.
    PromptStageTest() { stage.resize(760, 340); }
};

TEST_F(PromptStageTest, ThePointerRestsAwayThenClicksTheButtonThatAddsOurExtension) {
    const QRectF button = stage.confirmButton();
    struct Row {
        double t;
        bool onButton;
    };
    const Row rows[] = {{.t = 0.0, .onButton = false},
                        {.t = 0.8, .onButton = false},
                        {.t = 1.4, .onButton = true},
                        {.t = 1.6, .onButton = true}, // pressed
                        {.t = 4.1, .onButton = true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_EQ(button.contains(stage.pointerTip(promptFrame(r.t))), r.onButton);
    }
}

TEST_F(PromptStageTest, ShowsTheBrowserAddingOurExtensionNotAMacPrompt) {
    QStringList shown;
    for (const PromptStage::Text& t : stage.texts())
        shown << t.text;
    const QString all = shown.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QLatin1String("Safari"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("Allow"))) << all.toStdString();
    // The extension as the browser lists it, and the button that adds it.
    EXPECT_TRUE(all.contains(QString::fromUtf8("“Brisko for Mac”"))) << all.toStdString();
    // Rests on the order of texts(): the button's label has to stay the last entry.
    EXPECT_EQ(shown.last().toStdString(), "Add extension");
}

TEST_F(PromptStageTest, EveryTextFitsItsBoxWithThisMachinesFonts) {
    for (const PromptStage::Text& t : stage.texts()) {
        SCOPED_TRACE(t.text.toStdString());
        // Lays the text out in its own box with its own flags; a text too long for the box yields
        // a rectangle larger than it. The half unit below allows for fractional font metrics.
        const QRectF needed = QFontMetricsF(t.font).boundingRect(t.box, t.flags, t.text);
        EXPECT_LE(needed.height(), t.box.height() + 0.5);
        EXPECT_LE(needed.width(), t.box.width() + 0.5);
    }
}
