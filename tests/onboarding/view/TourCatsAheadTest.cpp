// The tour's live cats with the program's one page (recording, answered by the test): the
// pictures of a step's cat are drawn before the move into the step, so the move asks the page
// for nothing, and a cat picked meanwhile is drawn anew. Once the window has closed, its cats'
// pictures are let go.

#include "../TourFixture.h"
#include "cat/view/CatWebView.h"
#include "cat/view/LiveCatView.h"
#include "model/CatBreed.h"
#include "onboarding/view/WelcomeTour.h"
#include "onboarding/view/WelcomeWindow.h"
#include "settings/view/WindowMemory.h"

#include "../../cat/view/PicturePort.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "Waiting.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

// A bound for a busy machine.
constexpr int kWaitMs = 10000;

QString loopOf(const QString& breed, const char* anim, QSize size) {
    return QStringLiteral("DeskStills.loopOf(\"%1\", \"%2\", {\"facing\":1}, %3, %4, 30)")
        .arg(breed, QLatin1String(anim))
        .arg(size.width())
        .arg(size.height());
}

// The cat of each step that has one, and its size in the stage.
struct StepCat {
    int step;
    const char* anim;
    QSize size;
};
const StepCat kCats[] = {
    {0, "work", {246, 192}}, {2, "happy", {380, 285}}, {5, "cheer", {330, 248}}};

struct TourCatsAhead : ::testing::Test {
    FakeDesk desk;
    RecordingHooks hooks;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    PicturePort* page = nullptr;
    std::unique_ptr<CatWebView> program;
    std::unique_ptr<OnboardingWindow> controller;
    // Every question the page was asked, answered or not.
    QStringList asked;

    TourCatsAhead() {
        desk.platform.workspace.install("org.chromium.Chromium");
        // The confetti's draws are not what is tested here.
        for (int i = 0; i < 5000; ++i)
            desk.platform.random.push(0.5);
        auto port = std::make_unique<PicturePort>();
        page = port.get();
        program = std::make_unique<CatWebView>(std::move(port), &scheduler, &clock);
        page->postReady();
        LiveCatView::drawWith(program.get(), nullptr);
        // The tour as the program makes it, with its live cats.
        controller = makeWelcomeTour(desk.core, hooks);
    }
    ~TourCatsAhead() override {
        controller.reset();
        LiveCatView::drawWith(nullptr, nullptr);
        while (desk.platform.random.remaining() > 0)
            desk.platform.random.unit();
    }
    WelcomeWindow* window() { return dynamic_cast<WelcomeWindow*>(controller->window()); }

    // Answers every open question with pictures of the size asked.
    void answerAll() {
        static const QRegularExpression size(QStringLiteral(", (\\d+), (\\d+), 30\\)$"));
        while (!page->answers.empty()) {
            const QString question =
                page->questions.at(page->questions.size() - qsizetype(page->answers.size()));
            asked << question;
            const QRegularExpressionMatch m = size.match(question);
            const QSize pixels =
                m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize(40, 30);
            page->answer(PicturePort::loop(30, 3, pixels, QRect(10, 10, 20, 10)));
        }
    }
    // Answers the page as it asks, until every one of `questions` was asked.
    bool answerUntilAsked(const QStringList& questions) {
        return waitFor(
            [&] {
                answerAll();
                for (const QString& q : questions) {
                    if (!asked.contains(q))
                        return false;
                }
                return true;
            },
            kWaitMs);
    }
    // The cats still to come from `step` on, of `breed`.
    static QStringList catsFrom(int step, const QString& breed) {
        QStringList out;
        for (const StepCat& cat : kCats) {
            if (cat.step >= step)
                out << loopOf(breed, cat.anim, cat.size);
        }
        return out;
    }
    WelcomeWindow* open() {
        controller->show();
        WelcomeWindow* w = window();
        EXPECT_TRUE(w && QTest::qWaitForWindowExposed(w));
        return w;
    }
    // The next step, with the move there over.
    static void next(WelcomeWindow* w) {
        w->flow().next();
        for (QAbstractAnimation* a : w->findChildren<QAbstractAnimation*>()) {
            if (a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0)
                a->setCurrentTime(a->totalDuration());
        }
        QCoreApplication::processEvents();
    }
    LiveCatView* stageCat(WelcomeWindow* w) { return w->stage()->findChild<LiveCatView*>(); }

    // Goes on to the last step: each cat there plays its pictures once it is seen, and the
    // page is asked nothing on the way.
    void walkToTheEnd(WelcomeWindow* w, const QString& breed) {
        const qsizetype before = page->questions.size();
        while (w->flow().step() < 5) {
            next(w);
            const int step = w->flow().step();
            LiveCatView* cat = stageCat(w);
            if (!cat)
                continue;
            EXPECT_EQ(cat->breed(), breed) << "step " << step;
            EXPECT_TRUE(waitFor([&] { return cat->isSeen() && cat->hasPictures(); }, 3000))
                << "step " << step << "'s cat has no pictures at once";
            EXPECT_EQ(page->questions.size(), before)
                << "the move into step " << step << " asked the page for "
                << page->questions.mid(before).join(QLatin1Char(' ')).toStdString();
        }
    }
};

} // namespace

TEST_F(TourCatsAhead, TheCatsOfTheStepsAheadAreDrawnBeforeTheMovesIntoThem) {
    const QString breed = desk.core.settings().breed();
    WelcomeWindow* w = open();
    ASSERT_TRUE(w);
    // Asked with the window's first step at rest: the step's cat and those to come, exactly
    // as the views of those steps would ask for them.
    ASSERT_TRUE(answerUntilAsked(catsFrom(0, breed)))
        << "asked only " << asked.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(asked.size(), 3) << asked.join(QLatin1Char(' ')).toStdString();
    walkToTheEnd(w, breed);
}

// A cat picked on `pickOn`, before the tour reaches the later cats.
void pickAndWalk(TourCatsAhead& t, int pickOn, const QString& breed) {
    ASSERT_NE(t.desk.core.settings().breed(), breed);
    WelcomeWindow* w = t.open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(t.answerUntilAsked(t.catsFrom(0, t.desk.core.settings().breed())));
    while (w->flow().step() < pickOn)
        t.next(w);
    t.desk.core.settings().setBreed(breed);
    ASSERT_TRUE(t.answerUntilAsked(t.catsFrom(pickOn, breed)))
        << "asked only " << t.asked.join(QLatin1Char(' ')).toStdString();
    t.walkToTheEnd(w, breed);
}

TEST_F(TourCatsAhead, ACatPickedOnTheFirstStepIsDrawnAheadAnew) {
    pickAndWalk(*this, 0, QStringLiteral("knight"));
}

TEST_F(TourCatsAhead, ACatPickedOnTheCatStepIsDrawnAheadAnew) {
    pickAndWalk(*this, 2, QStringLiteral("knight"));
}

// The cat step's grid shows every cat's picture; the drawn poses play on the steps' cats. After
// the window has gone, neither stays: the pictures are let go and the poses are drawn anew.
TEST_F(TourCatsAhead, ClosingTheTourLetsGoOfItsCatsPictures) {
    desk.platform.images.decodes = true;
    for (const CatBreed& cat : CatBreed::all())
        desk.platform.images.add(QStringLiteral("cat-") + cat.id,
                                 QImage(64, 64, QImage::Format_ARGB32));
    const QString breed = desk.core.settings().breed();
    QPointer<WelcomeWindow> w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(answerUntilAsked(catsFrom(0, breed)));
    while (w->flow().step() < 2)
        next(w);
    CatImageCache& cache = desk.core.images();
    EXPECT_EQ(cache.held(), CatBreed::all().size()) << "the cat step shows every cat";
    const qreal ratio = w->devicePixelRatioF();

    w->close();
    ASSERT_TRUE(waitFor([&] { return w.isNull(); }, kWaitMs)) << "the closed window was kept";
    desk.platform.scheduler.advance(WindowMemory::kGiveBackDelay);
    EXPECT_EQ(cache.held(), 0) << "the closed tour's pictures are kept";
    const std::shared_ptr<void> again =
        LiveCatView::drawAhead(breed, "happy", QSize(380, 285), ratio);
    EXPECT_FALSE(LiveCatView::isDrawn(again)) << "the closed tour's poses are kept";
}
