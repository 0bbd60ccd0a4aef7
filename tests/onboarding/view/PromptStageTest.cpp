/*
 * Checks the picture of the extension prompt without showing it: where its pointer is at given
 * times, which texts it draws and whether they fit. The stage reports its texts with their boxes
 * and fonts, so the tests read those instead of comparing pixels.
 */
#include "onboarding/TourTimelines.h"
#include "onboarding/view/TourStages.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using TourTimelines::promptFrame;

struct PromptStageTest : ::testing::Test {
    // Declared before the stage, which is constructed from it.
    StageServices services;
    PromptStage stage{services, nullptr};
    PromptStageTest() { stage.resize(760, 340); }
};

TEST_F(PromptStageTest, ThePointerRestsAwayThenClicksTheButtonThatAddsOurExtension) {
    const QRectF button = stage.confirmButton();
    struct Row {
        double t;
        bool onButton;
    };
    // The pointer must arrive between 0.8 and 1.4 and still be on the button at 4.1, well after
    // the press.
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

TEST_F(PromptStageTest, ShowsTheBrowsersExtensionsPageNotAMacPrompt) {
    QStringList shown;
    for (const StageText& t : stage.texts())
        shown << t.text;
    const QString all = shown.join(QLatin1Char('\n'));
    for (const char* mac : {"Safari", "Allow", "Mac"})
        EXPECT_FALSE(all.contains(QLatin1String(mac))) << all.toStdString();
    // The page where the user loads our extension, the button that does it, and our
    // extension in the list as the browser shows it.
    EXPECT_TRUE(shown.contains("chrome://extensions")) << all.toStdString();
    EXPECT_TRUE(shown.contains("Developer mode")) << all.toStdString();
    EXPECT_TRUE(shown.contains("Brisko")) << all.toStdString();
    // The texts were gathered in order, so an index in shown is also the index in texts(). The
    // button's area must be exactly the box of its caption.
    EXPECT_TRUE(stage.confirmButton() == stage.texts()[size_t(shown.indexOf("Load unpacked"))].box);
}

TEST_F(PromptStageTest, TheAddressIsTheExtensionsPageOfTheUsersBrowser) {
    StageServices brave;
    brave.extensionsPage = [] { return QStringLiteral("brave://extensions"); };
    PromptStage other(brave, nullptr);
    EXPECT_EQ(other.address(), "brave://extensions");
    EXPECT_EQ(other.texts()[1].text, "brave://extensions");
}

TEST_F(PromptStageTest, EveryTextFitsItsBoxWithThisMachinesFonts) {
    for (const StageText& t : stage.texts()) {
        SCOPED_TRACE(t.text.toStdString());
        // Measured with the text's own font and flags inside its box, so wrapping counts; the half
        // point allows for fractional metrics.
        const QRectF needed = QFontMetricsF(t.font).boundingRect(t.box, t.flags, t.text);
        EXPECT_LE(needed.height(), t.box.height() + 0.5);
        EXPECT_LE(needed.width(), t.box.width() + 0.5);
    }
}
