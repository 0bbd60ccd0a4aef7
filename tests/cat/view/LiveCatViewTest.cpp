// The live cat of the settings and welcome windows: its coordinator, the pictures it plays
// from the program's one page, when it draws (only while it can be seen), and on a real X
// desktop, minimised, covered and on another desktop, through a run of this program there.

#include "cat/view/LiveCatView.h"
#include "cat/view/CatLoop.h"
#include "cat/view/CatWebView.h"
#include "cat/view/ViewSight.h"
#include "platform/WindowList.h"

#include "ChecksRun.h"
#include "FakeCatWebPort.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "LivePage.h"
#include "PicturePort.h"
#include "XServerSession.h"

#if __has_include("platform/linux/x11/X11WindowList.h")
#include "platform/linux/x11/X11WindowList.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <ostream>

#include <unistd.h>

namespace {

// ---- the coordinator ---------------------------------------------------------------------

class LiveView : public ::testing::Test {
protected:
    // The port moves into the cat, so its raw pointer is taken first. The page reports ready
    // before the coordinator exists, so each script goes straight to the page instead of waiting
    // in the cat's queue.
    LiveView() {
        auto port = std::make_unique<FakeCatWebPort>();
        page = port.get();
        auto cat = std::make_unique<CatWebView>(std::move(port));
        page->postReady();
        coordinator = std::make_unique<LiveCatView::Coordinator>(std::move(cat));
    }
    // Not owned: the fake lives in the cat that the coordinator holds, so this pointer is good
    // only as long as the coordinator is.
    FakeCatWebPort* page;
    std::unique_ptr<LiveCatView::Coordinator> coordinator;
};

// Counts the scripts after each call: two for the first cat, none for the same cat again, one for
// a new animation, and two for a new breed, since a breed needs configuring and then its animation
// started again.
TEST_F(LiveView, SendsOnlyWhatChanged) {
    const QString play = QStringLiteral("Desk.play(\"%1\", {\"facing\":1,\"restart\":true})");
    coordinator->apply(QStringLiteral("nori"), QStringLiteral("happy"));
    coordinator->apply(QStringLiteral("nori"), QStringLiteral("happy"));
    ASSERT_EQ(page->scripts.size(), 2);
    EXPECT_TRUE(page->scripts[0].startsWith(QLatin1String("Desk.configure({")));
    EXPECT_TRUE(page->scripts[0].contains(QLatin1String("\"breed\":\"nori\"")));
    EXPECT_TRUE(page->scripts[0].contains(QLatin1String("\"style\":\"sketch\"")));
    EXPECT_EQ(page->scripts[1], play.arg("happy"));

    coordinator->apply(QStringLiteral("nori"), QStringLiteral("cheer"));
    ASSERT_EQ(page->scripts.size(), 3);
    EXPECT_EQ(page->scripts[2], play.arg("cheer"));

    // The animation is the same as before, yet it is sent again after the new configure, taking
    // the count from 3 to 5.
    coordinator->apply(QStringLiteral("yuki"), QStringLiteral("cheer"));
    ASSERT_EQ(page->scripts.size(), 5);
    EXPECT_TRUE(page->scripts[3].contains(QLatin1String("\"breed\":\"yuki\"")));
    EXPECT_EQ(page->scripts[4], play.arg("cheer"));
    EXPECT_FALSE(page->scripts.join(' ').contains(QLatin1String("setPlaying")));
}

// Before the page is ready the configure and the play wait in the cat's queue. Readiness sends
// those two, the new animation adds a third, and setting the breed it already has adds nothing,
// hence 3.
TEST(LiveCatViewWidget, AppliesItsCatWhenMadeAndWhenChanged) {
    auto port = std::make_unique<FakeCatWebPort>();
    FakeCatWebPort* page = port.get();
    LiveCatView view(std::make_unique<CatWebView>(std::move(port)), QStringLiteral("miso"),
                     QStringLiteral("happy"));
    EXPECT_TRUE(page->scripts.isEmpty()) << "the page is not ready yet";
    EXPECT_EQ(view.coordinator().cat().queue().size(), 2);
    page->postReady();
    view.setAnim(QStringLiteral("cheer"));
    view.setBreed(QStringLiteral("miso"));
    ASSERT_EQ(page->scripts.size(), 3);
    EXPECT_TRUE(page->scripts[2].startsWith(QLatin1String("Desk.play(\"cheer\"")));
}

// ---- pictures from the program's page ----------------------------------------------------

// The program's page (recording, answered by the test) and windows with live cats in them.
class LiveCats : public ::testing::Test {
protected:
    // The page given to drawWith is shared by every live cat in the process, not held by one view,
    // so each test sets it here and the destructor must take it back.
    LiveCats() {
        auto port = std::make_unique<PicturePort>();
        page = port.get();
        program = std::make_unique<CatWebView>(std::move(port), &scheduler, &clock);
        page->postReady();
        LiveCatView::drawWith(program.get(), nullptr);
    }
    ~LiveCats() override {
        // The windows go first, while the program's page still exists, because their views may
        // still be holding or awaiting its pictures. Only then is the shared page unset, before
        // the members behind it are destroyed.
        windows.clear();
        LiveCatView::drawWith(nullptr, nullptr);
    }

    // A shown window holding one live cat of `size`, with a page of its own that records.
    LiveCatView* show(const QString& breed, const QString& anim, QSize size = {150, 112}) {
        auto port = std::make_unique<PicturePort>();
        // Kept in the order of the show() calls, so ownPages[0] belongs to the first window. The
        // view's cat owns the port, and the pointer dangles once that window is gone.
        ownPages << port.get();
        auto window = std::make_unique<QWidget>();
        // Ten pixels are left on each side, which matches the view's place at (10, 10).
        window->resize(size + QSize(20, 20));
        // The window is the view's parent and deletes it, so a test ends a view by dropping its
        // window.
        auto* view = new LiveCatView(std::make_unique<CatWebView>(std::move(port)), breed, anim,
                                     window.get());
        view->setGeometry(QRect(QPoint(10, 10), size));
        window->show();
        // Being seen comes about through the event loop, so it is waited for. An ASSERT cannot be
        // used here, as it returns nothing and this function must return the view.
        EXPECT_TRUE(LivePage::waitFor([&] { return view->isSeen(); })) << "never seen";
        windows.push_back(std::move(window));
        return view;
    }
    static QString loopOf(const char* breed, const char* anim, QSize size = {150, 112}) {
        // The exact script a view is expected to ask the page, so a change in its spacing or
        // argument order breaks these tests. For nori, happy and the usual size it reads
        // DeskStills.loopOf("nori", "happy", {"facing":1}, 150, 112, 30).
        return QStringLiteral("DeskStills.loopOf(\"%1\", \"%2\", {\"facing\":1}, %3, %4, 30)")
            .arg(QLatin1String(breed), QLatin1String(anim))
            .arg(size.width())
            .arg(size.height());
    }
    // The nth picture of the test's loops: red n in a square near the middle.
    static QJsonObject pictures(int count = 3, QSize size = {150, 112}) {
        // The square covers x 50 to 89 and y 30 to 69, so the usual sample point (60, 40) falls
        // inside it and (10, 10) falls in the clear part.
        return PicturePort::loop(30, count, size, QRect(50, 30, 40, 40));
    }
    static QColor shownAt(QWidget* view, QPoint at = {60, 40}) {
        // Grabbing paints the view by itself, even while it is hidden, so alpha 0 means that the
        // view painted nothing there. The red value tells which picture was painted.
        return view->grab().toImage().pixelColor(at);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // program's cat goes before the scheduler and the clock it was given pointers to.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    // Owned by the cat in program; kept here to read its questions and give the answers.
    PicturePort* page;
    std::unique_ptr<CatWebView> program;
    QList<PicturePort*> ownPages;
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(LiveCats, PlayThePicturesTheProgramsPageDrewWhileSeenAndNothingOtherwise) {
    LiveCatView* view = show(QStringLiteral("nori"), QStringLiteral("happy"));
    // The view asks as soon as it is seen, and has nothing to play until the test answers.
    ASSERT_EQ(page->questions, QStringList{loopOf("nori", "happy")});
    EXPECT_TRUE(ownPages[0]->waitsToBeUsed) << "its own page is not loaded for nothing";
    EXPECT_EQ(ownPages[0]->opens, 0);
    EXPECT_FALSE(view->hasPictures());

    page->answer(pictures(3));
    EXPECT_TRUE(view->hasPictures());
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(shownAt(view).alpha(), 255) << "the picture, in its place";
    EXPECT_EQ(shownAt(view, {10, 10}).alpha(), 0) << "clear round the cat";
    // Waiting for index 1 proves that the loop moves on, as a view stuck on its first picture
    // would stay at 0.
    ASSERT_TRUE(LivePage::waitFor([&] { return view->pictureShown() == 1; }))
        << "the pose does not move";
    EXPECT_EQ(shownAt(view).red(), 1);

    windows[0]->hide();
    QApplication::processEvents();
    EXPECT_FALSE(view->isSeen());
    EXPECT_FALSE(view->isPlaying()) << "a hidden window draws nothing";
    // The index is read after the hide has been handled, so any change during the pause means that
    // something still drives the loop.
    const qsizetype still = view->pictureShown();
    LivePage::pause(200);
    EXPECT_EQ(view->pictureShown(), still);

    // The window was hidden for less than LiveCatView::kLetGoMs, so the pictures are still held
    // and no second question may be asked. A longer pause above would change that count.
    windows[0]->show();
    ASSERT_TRUE(LivePage::waitFor([&] { return view->isPlaying(); }));
    EXPECT_EQ(page->questions.size(), 1) << "the pictures were still at hand";
}

// Breed, animation and size together decide whether views share a drawing. Two equal views make
// one question, a third joins without asking, another size makes the second, and after all of them
// are gone the same cat makes the third.
TEST_F(LiveCats, ViewsOfOneCatShareOneDrawingAndItsPicturesGoWithTheLastOfThem) {
    LiveCatView* first = show(QStringLiteral("yuki"), QStringLiteral("cheer"));
    LiveCatView* second = show(QStringLiteral("yuki"), QStringLiteral("cheer"));
    ASSERT_EQ(page->questions, QStringList{loopOf("yuki", "cheer")});
    page->answer(pictures());
    EXPECT_TRUE(first->hasPictures());
    EXPECT_TRUE(second->hasPictures());
    LiveCatView* third = show(QStringLiteral("yuki"), QStringLiteral("cheer"));
    EXPECT_TRUE(third->hasPictures()) << "at once";
    show(QStringLiteral("yuki"), QStringLiteral("cheer"), {300, 224});
    EXPECT_EQ(page->questions.size(), 2) << "another size is another drawing";
    EXPECT_EQ(page->questions.last(), loopOf("yuki", "cheer", {300, 224}));

    // Drops every view that held the shared pictures. The pointers in ownPages dangle from here on
    // until show() adds a new one.
    windows.clear();
    QApplication::processEvents();
    LiveCatView* again = show(QStringLiteral("yuki"), QStringLiteral("cheer"));
    EXPECT_FALSE(again->hasPictures()) << "the pictures went with their windows";
    EXPECT_EQ(page->questions.size(), 3);
}

TEST_F(LiveCats, AnAnswerForACatNoLongerShownIsNotShown) {
    LiveCatView* view = show(QStringLiteral("nori"), QStringLiteral("happy"));
    // The breed changes while the question for nori is still open, so two answers are now due, and
    // they are given in the order asked.
    view->setBreed(QStringLiteral("pip"));
    ASSERT_EQ(page->questions, (QStringList{loopOf("nori", "happy"), loopOf("pip", "happy")}));
    // This answers the question for nori. The view shows pip by now and must not take it; the next
    // answer is the one for pip.
    page->answer(pictures());
    EXPECT_FALSE(view->hasPictures());
    page->answer(pictures());
    EXPECT_TRUE(view->hasPictures());
    EXPECT_EQ(view->breed(), QStringLiteral("pip"));
}

TEST_F(LiveCats, OutOfSightForAWhileOnlyThePictureOnShowIsKept) {
    LiveCatView* view = show(QStringLiteral("nori"), QStringLiteral("happy"));
    page->answer(pictures(20));
    // Waiting for index 2 or later makes the kept picture's red differ from 0, which a blank view
    // or the first picture would also give.
    ASSERT_TRUE(LivePage::waitFor([&] { return view->pictureShown() >= 2; }));
    windows[0]->hide();
    QApplication::processEvents();
    const int onShow = shownAt(view).red();
    // The extra 300 ms leave the timer room to fire after the limit has passed.
    LivePage::pause(LiveCatView::kLetGoMs + 300);
    EXPECT_FALSE(view->hasPictures()) << "the pictures were kept";
    // An index below 0 would mean no picture at all. The loop is gone but the one last painted
    // must remain.
    ASSERT_GE(view->pictureShown(), 0) << "not even the one on show";

    windows[0]->show();
    ASSERT_TRUE(LivePage::waitFor([&] { return view->isSeen(); }));
    ASSERT_EQ(page->questions.size(), 2) << "drawn again";
    // The second question has not been answered yet, so this colour can come only from the kept
    // picture.
    EXPECT_EQ(shownAt(view).red(), onShow) << "the kept picture shows meanwhile";
    page->answer(pictures(20));
    EXPECT_TRUE(view->hasPictures());
}

TEST_F(LiveCats, PicturesDrawnAheadGoAfterTheViewsOneAtATimeAndPlayAtOnceInAViewToCome) {
    const QSize size{150, 112};
    LiveCatView* shown = show(QStringLiteral("nori"), QStringLiteral("work"));
    // The handle returned here keeps the pictures alive while no view shows them. Dropping it
    // would lose them, so both handles are held in the test.
    auto happy = LiveCatView::drawAhead(QStringLiteral("nori"), QStringLiteral("happy"), size, 1);
    auto cheer =
        LiveCatView::drawAhead(QStringLiteral("nori"), QStringLiteral("cheer"), size / 2, 2);
    // Shows that something does not happen: the pause gives the drawings ahead time to start, and
    // the list must still hold only the view's question.
    LivePage::pause(800);
    ASSERT_EQ(page->questions, QStringList{loopOf("nori", "work")})
        << "the view waiting for its own goes first";
    page->answer(pictures());
    EXPECT_TRUE(shown->hasPictures());
    ASSERT_TRUE(LivePage::waitFor([&] { return page->questions.size() == 2; }));
    EXPECT_EQ(page->questions.last(), loopOf("nori", "happy"));
    LivePage::pause(800);
    EXPECT_EQ(page->questions.size(), 2) << "one drawing ahead at a time";
    page->answer(pictures());
    EXPECT_TRUE(LiveCatView::isDrawn(happy));
    ASSERT_TRUE(LivePage::waitFor([&] { return page->questions.size() == 3; }));
    // Asked for at half the size with a ratio of 2: 75 by 56 becomes 150 by 112, the usual size in
    // loopOf.
    EXPECT_EQ(page->questions.last(), loopOf("nori", "cheer")) << "in device pixels";
    page->answer(pictures());
    EXPECT_TRUE(LiveCatView::isDrawn(cheer));

    // The same breed, animation and size as the first handle, which is still held, so the view
    // finds the pictures and the count stays at 3.
    LiveCatView* later = show(QStringLiteral("nori"), QStringLiteral("happy"));
    EXPECT_TRUE(later->hasPictures()) << "at once";
    EXPECT_EQ(page->questions.size(), 3);
    // Let go, the pictures drawn ahead go with their handle.
    cheer.reset();
    // No view had used the cheer pictures, so the handle was their last holder. This view has to
    // ask anew, which makes the fourth question.
    LiveCatView* gone = show(QStringLiteral("nori"), QStringLiteral("cheer"));
    EXPECT_FALSE(gone->hasPictures());
    EXPECT_EQ(page->questions.size(), 4);
}

TEST_F(LiveCats, WithoutAPageOfTheProgramsTheViewsOwnDrawsItsPictures) {
    // Undoes what the fixture set up, so the view has to fall back on the page it was made with.
    LiveCatView::drawWith(nullptr, nullptr);
    LiveCatView* view = show(QStringLiteral("nori"), QStringLiteral("happy"));
    PicturePort* own = ownPages[0];
    EXPECT_EQ(own->opens, 1) << "its page is loaded to draw";
    // Opening the page is not enough: the question is held back until the page says it is ready.
    EXPECT_TRUE(own->questions.isEmpty()) << "once it is ready";
    own->postReady();
    ASSERT_EQ(own->questions, QStringList{loopOf("nori", "happy")});
    own->answer(pictures());
    EXPECT_TRUE(view->hasPictures());
    EXPECT_TRUE(page->questions.isEmpty());
}

// The program's page dies while it draws a window's cat, and again and again (more often than
// it used to be tried): each time it comes back it is asked again, the view's own page is
// never loaded meanwhile, and once the pictures are in, the page going no longer matters.
TEST_F(LiveCats, APageThatDiesUnderItIsTriedAgainUntilThePicturesCome) {
    LiveCatView* view = show(QStringLiteral("nori"), QStringLiteral("happy"));
    ASSERT_EQ(page->questions.size(), 1);
    // The page never reports ready between these deaths, so each round is a failed try. The eighth
    // must still be followed by a reload, which rules out a limit that gives up earlier.
    for (int death = 1; death <= 8; ++death) {
        SCOPED_TRACE(death);
        // Counted before the death, so exactly one reload per round is proved rather than a
        // running total.
        const int reloads = page->reloads;
        page->endProcess();
        scheduler.advance(61); // the longest wait between tries
        ASSERT_EQ(page->reloads, reloads + 1) << "not tried again";
    }
    EXPECT_FALSE(view->hasPictures());
    EXPECT_EQ(ownPages[0]->opens, 0) << "the view loaded a page of its own";

    // The question asked before the first death is still open in the fake. Its empty answer must
    // neither count as pictures nor stop the view from asking again.
    page->answer(QJsonValue()); // what the first page said as it went
    EXPECT_FALSE(view->hasPictures());
    page->postReady();
    ASSERT_EQ(page->questions.size(), 2) << "not asked again once back";
    EXPECT_EQ(page->questions.last(), loopOf("nori", "happy"));
    page->answer(pictures(3));
    EXPECT_TRUE(view->hasPictures());
    EXPECT_TRUE(view->isPlaying());

    // The page dies and comes back with the pictures already delivered. The view plays on and the
    // count stays at 2, since a page coming back is asked only for what is still missing.
    page->endProcess();
    scheduler.advance(61);
    page->postReady();
    EXPECT_TRUE(view->isPlaying()) << "the pictures are the view's own";
    EXPECT_EQ(page->questions.size(), 2) << "asked for pictures it has";
}

struct SightCase {
    // Also the last part of the test's name, so it may hold only letters, digits and underscores.
    const char* scenario;
    // Takes the view out of sight in its window, and brings it back.
    void (*hide)(QWidget* window, LiveCatView* view, QStackedWidget* panes);
    void (*show)(QWidget* window, LiveCatView* view, QStackedWidget* panes);
};

// Found by GoogleTest through the type's namespace, so it must stay beside SightCase. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const SightCase& c, std::ostream* out) {
    *out << c.scenario;
}

class OutOfSight : public LiveCats, public ::testing::WithParamInterface<SightCase> {};

// However the view goes out of sight (as a settings pane gives way to another, say), it draws
// nothing, and it plays again when back.
TEST_P(OutOfSight, DrawsNothingAndPlaysAgainWhenBack) {
    QWidget* window = new QWidget;
    // The fixture takes ownership, so its destructor deletes the window and the view inside before
    // the shared page is unset.
    windows.emplace_back(window);
    auto* layout = new QVBoxLayout(window);
    auto* panes = new QStackedWidget;
    layout->addWidget(panes);
    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout(pane);
    auto* view = new LiveCatView(std::make_unique<CatWebView>(std::make_unique<PicturePort>()),
                                 QStringLiteral("nori"), QStringLiteral("happy"));
    view->setFixedSize(150, 112);
    paneLayout->addWidget(view);
    // The first pane, index 0, holds the view and the second is empty. Switching to index 1 hides
    // the view through its parent, without a call on the view itself.
    panes->addWidget(pane);
    panes->addWidget(new QWidget);
    window->resize(300, 250);
    window->show();
    ASSERT_TRUE(LivePage::waitFor([&] { return view->isSeen(); }));
    // Being seen and having asked are separate steps, so the test waits until there is a question
    // to answer.
    ASSERT_TRUE(LivePage::waitFor([&] { return !page->answers.empty(); }));
    page->answer(pictures(20));
    ASSERT_TRUE(view->isPlaying());

    GetParam().hide(window, view, panes);
    QApplication::processEvents();
    EXPECT_FALSE(view->isSeen());
    EXPECT_FALSE(view->isPlaying()) << "draws out of sight";
    const qsizetype still = view->pictureShown();
    LivePage::pause(150);
    EXPECT_EQ(view->pictureShown(), still);

    GetParam().show(window, view, panes);
    EXPECT_TRUE(LivePage::waitFor([&] { return view->isPlaying(); })) << "not back";
    EXPECT_EQ(page->questions.size(), 1) << "the pictures were at hand";
}

// The four cases hide the window, the view, the view's parent, and the pane by way of the stack.
// Only the second acts on the view directly, so the others show that a hidden ancestor counts as
// well.
INSTANTIATE_TEST_SUITE_P(
    LiveCats, OutOfSight,
    ::testing::Values(
        SightCase{"WindowHidden", [](QWidget* w, LiveCatView*, QStackedWidget*) { w->hide(); },
                  [](QWidget* w, LiveCatView*, QStackedWidget*) { w->show(); }},
        SightCase{"ViewHidden", [](QWidget*, LiveCatView* v, QStackedWidget*) { v->hide(); },
                  [](QWidget*, LiveCatView* v, QStackedWidget*) { v->show(); }},
        SightCase{"ItsPaneHidden",
                  [](QWidget*, LiveCatView* v, QStackedWidget*) { v->parentWidget()->hide(); },
                  [](QWidget*, LiveCatView* v, QStackedWidget*) { v->parentWidget()->show(); }},
        SightCase{"AnotherPaneShown",
                  [](QWidget*, LiveCatView*, QStackedWidget* p) { p->setCurrentIndex(1); },
                  [](QWidget*, LiveCatView*, QStackedWidget* p) { p->setCurrentIndex(0); }}),
    [](const auto& info) { return std::string(info.param.scenario); });

// ---- over the real page -----------------------------------------------------------------

QByteArray commandLine(qint64 pid) {
    // The arguments come separated by zero bytes, which does not hinder a search for one of them.
    // A process that has ended meanwhile gives an empty result, and so matches nothing.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The web content processes under this one: the engine's zygote forks one for each page (and
// its children keep the zygote's command line).
int renderers() {
    // First every process is filed under its parent, then the tree is walked down from this one.
    // Other programs' web processes are therefore left out of the count.
    QMap<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and the reading, which is no error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name stands in brackets and may itself hold spaces or brackets, so the split starts
        // after the last one. From "42 (my (app)) S 7 1" it leaves "S 7 1": the state first, then
        // the parent's id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A zombie has ended and only waits for its parent to collect it, so it does not count as
        // a running page.
        if (fields.size() > 1 && fields[0] != "Z")
            children[fields[1].toLongLong()] << pid;
    }
    int count = 0;
    QList<qint64> todo{qint64(getpid())};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeLast();
        const bool zygote = commandLine(pid).contains("--type=zygote");
        for (qint64 child : children.value(pid)) {
            const QByteArray line = commandLine(child);
            // A zygote started by an ordinary process is not counted, but a zygote under another
            // zygote is, because that is a forked child with its parent's command line.
            count += line.contains("--type=renderer") || (zygote && line.contains("--type=zygote"))
                         ? 1
                         : 0;
            // Followed whether counted or not, since the web processes are grandchildren or
            // deeper.
            todo << child;
        }
    }
    return count;
}

// The settings card's cat (its own page made for it as the settings window makes it) over a
// window's background: the program's page draws it, and the card's own page never loads.
TEST(LiveCatOverTheRealPage, ShowsTheCatOverItsWindowsBackgroundWithOnePageForAll) {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    LivePage program(std::make_unique<CatWebView>(&scheduler, &clock));
    ASSERT_TRUE(program.waitReady());
    // From here the views draw with this page. It must be unset again before program goes out of
    // scope, as the last line of the test does.
    LiveCatView::drawWith(program.cat.get(), nullptr);
    program.cat->configure(QStringLiteral("nori"), QStringLiteral("sketch"));
    program.cat->play(QStringLiteral("idle"), 1, true);

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 30));
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new LiveCatView(std::make_unique<CatWebView>(&scheduler, nullptr),
                                 QStringLiteral("yuki"), QStringLiteral("happy"));
    // Made without a page of its own, so its pictures can come only from the program's.
    auto* another = new LiveCatView(QStringLiteral("pip"), QStringLiteral("cheer"));
    layout->addWidget(view);
    layout->addWidget(another);
    window.resize(380, 570);
    window.show();
    ASSERT_TRUE(LivePage::waitFor([&] { return view->hasPictures() && another->hasPictures(); }))
        << "no pictures";
    EXPECT_TRUE(view->isPlaying());
    LivePage::pause(300);
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, 4), QColor(200, 30, 30)) << "the window shows round the cat";
    // a white cat in the middle of the lower half of its view
    const QColor middle = shot.pixelColor(shot.width() / 2 + 10, int(285 * 0.72));
    EXPECT_GT(middle.lightness(), 200);
    EXPECT_FALSE(view->coordinator().cat().isReady()) << "the card's own page was loaded";
    EXPECT_EQ(renderers(), 1) << "one page for the whole program";
    EXPECT_TRUE(program.errors.isEmpty()) << program.errors.join(' ').toStdString();
    // The views are deleted while the page they draw with is still set. Deleting a child also
    // takes it off its window, so the window does not delete it twice.
    delete view;
    delete another;
    LiveCatView::drawWith(nullptr, nullptr);
}

// ---- seeing the window --------------------------------------------------------------------

struct CoverCase {
    const char* scenario;
    // The order carries the meaning: only entries before our own window can cover it.
    QList<WindowInfo> frontToBack;
    bool covered;
};

void PrintTo(const CoverCase& c, std::ostream* out) {
    *out << c.scenario;
}

WindowInfo window(qint64 pid, double x, double y, double w, double h) {
    WindowInfo info;
    info.ownerPid = pid;
    info.x = x;
    info.y = y;
    info.width = w;
    info.height = h;
    return info;
}

// Stands for this program's process id in the made-up lists; 77 and 78 are other programs.
constexpr qint64 kOurs = 4242;
// Spans x 100 to 500 and y 100 to 400, the area that has to be hidden completely.
const QRect kOurFrame(100, 100, 400, 300);

class Covering : public ::testing::TestWithParam<CoverCase> {};

TEST_P(Covering, OnlyWindowsInFrontThatHideAllOfOursCoverIt) {
    EXPECT_EQ(ViewSight::covered(GetParam().frontToBack, kOurs, kOurFrame), GetParam().covered);
}

// Two windows side by side, x 0 to 300 and 300 to 800, cover ours together, while the first alone
// leaves 300 to 500 open. A window with our own process id can cover too, so ours is told by its
// place as well as its owner, with a point or so of difference allowed. If ours is not in the
// list, or the one in front has no bounds, it counts as not covered.
INSTANTIATE_TEST_SUITE_P(
    ViewSight, Covering,
    ::testing::Values(
        CoverCase{"AloneOnTheDesk", {window(kOurs, 100, 100, 400, 300)}, false},
        CoverCase{"UnderAMaximisedBrowser",
                  {window(77, 0, 0, 1440, 900), window(kOurs, 100, 100, 400, 300)},
                  true},
        CoverCase{"ABrowserBehindIt",
                  {window(kOurs, 100, 100, 400, 300), window(77, 0, 0, 1440, 900)},
                  false},
        CoverCase{"PartlyCovered",
                  {window(77, 0, 0, 300, 900), window(kOurs, 100, 100, 400, 300)},
                  false},
        CoverCase{"CoveredByTwoTogether",
                  {window(77, 0, 0, 300, 900), window(78, 300, 0, 500, 900),
                   window(kOurs, 100, 100, 400, 300)},
                  true},
        CoverCase{"ByAnotherWindowOfOurOwn",
                  {window(kOurs, 50, 50, 600, 500), window(kOurs, 100, 100, 400, 300)},
                  true},
        CoverCase{"NotInTheList", {window(77, 0, 0, 1440, 900)}, false},
        CoverCase{"WindowsWithoutBounds",
                  {WindowInfo{77, 0, {}, {}, {}, {}}, window(kOurs, 100, 100, 400, 300)},
                  false},
        CoverCase{"OursAFewPointsOff",
                  {window(77, 0, 0, 1440, 900), window(kOurs, 101, 99, 401, 300)},
                  true}),
    [](const auto& info) { return std::string(info.param.scenario); });

// On a real X desktop (a run of this program with Qt on xcb): a window's cat draws nothing
// minimised, covered by another window, or on another desktop, and plays again when back.
TEST(LiveCatOnX11, DrawsNothingMinimisedCoveredOrOnAnotherDesktop) {
    // The test has two halves. Started normally it runs the lower one, which brings up an X server
    // and starts this same program again with the variable set; that second run takes this branch.
    if (qEnvironmentVariableIsSet("BRISKO_LIVECAT_X11")) {
#ifndef BRISKO_HAS_X11_WINDOW_LIST
        GTEST_SKIP() << "no window list";
#else
        X11WindowList list;
        FakeClock clock;
        FakeScheduler scheduler{clock};
        auto port = std::make_unique<PicturePort>();
        PicturePort* page = port.get();
        CatWebView program(std::move(port), &scheduler, &clock);
        page->postReady();
        // The window list goes in beside the page here, unlike in the tests above, so that the
        // views can learn about other windows in front of them.
        LiveCatView::drawWith(&program, &list);

        QWidget window;
        window.setWindowTitle(QStringLiteral("live cat"));
        window.setGeometry(200, 200, 300, 250);
        auto* view = new LiveCatView(QStringLiteral("nori"), QStringLiteral("happy"), &window);
        view->setGeometry(10, 10, 150, 112);
        window.show();
        // The page draws whenever asked (pictures out of sight a while are let go).
        const auto waitFor = [page](const std::function<bool()>& done) {
            // Open questions are answered inside the wait, before the condition is checked. A view
            // that was away long enough to lose its pictures asks again on its return, and would
            // never play if nobody answered.
            return LivePage::waitFor(
                [&] {
                    while (!page->answers.empty())
                        page->answer(PicturePort::loop(30, 10, {150, 112}, QRect(40, 20, 50, 50)));
                    return done();
                },
                15000);
        };
        ASSERT_TRUE(waitFor([&] { return view->isPlaying(); })) << "not playing when shown";

        window.showMinimized();
        EXPECT_TRUE(waitFor([&] { return !view->isPlaying(); })) << "plays minimised";
        window.showNormal();
        EXPECT_TRUE(waitFor([&] { return view->isPlaying(); })) << "not back from minimised";

        QWidget cover;
        cover.setWindowTitle(QStringLiteral("cover"));
        // Spans x 150 to 650 and y 150 to 550, with room to spare round the window at 200 to 500
        // and 200 to 450, so a frame added by the window manager is less likely to stick out.
        cover.setGeometry(150, 150, 500, 400);
        cover.show();
        cover.raise();
        EXPECT_TRUE(waitFor([&] { return !view->isPlaying(); })) << "plays covered";
        cover.hide();
        EXPECT_TRUE(waitFor([&] { return view->isPlaying(); })) << "not back from covered";

        const QString id = QString::number(window.winId());
        const auto xdotool = [](const QStringList& args) {
            // True only if the program ran and ended with 0; a failed start gives a negative
            // number.
            return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
        };
        // The second desktop has to exist before switching to it. They are numbered from 0, so the
        // window stays on 0 while 1 is shown.
        ASSERT_TRUE(xdotool({QStringLiteral("set_num_desktops"), QStringLiteral("2")}));
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
        EXPECT_TRUE(waitFor([&] { return !view->isPlaying(); })) << "plays on another desktop";
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
        EXPECT_TRUE(waitFor([&] { return view->isPlaying(); })) << "not back on its desktop";

        window.hide();
        EXPECT_TRUE(waitFor([&] { return !view->isPlaying(); })) << "plays hidden";
        // The view goes before the page and the list are unset, and both are locals that end with
        // this branch.
        delete view;
        LiveCatView::drawWith(nullptr, nullptr);
#endif
        // Ends the inner run here, so it does not go on to start an X server of its own.
        return;
    }

    XServerOptions options;
    if (const QString missing = XServerSession::missingProgram(options); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    // Declared before the session, so it is removed only after the session has ended. The session
    // and the inner run both use it as their home and leave the user's own settings alone.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    options.home = home.path();
    XServerSession desktop;
    const QString whyNot = desktop.start(options);
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    // An address that cannot be connected to, so the inner run stays off the session bus of the
    // desktop the tests were started from.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Sends the inner run into the upper half. Without it each run would start another.
    env.insert(QStringLiteral("BRISKO_LIVECAT_X11"), QStringLiteral("1"));
    // Only this test is run again, and colour is turned off so that the output can be searched as
    // plain text.
    const ChecksRun run = runChecks(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=LiveCatOnX11.*"), QStringLiteral("--gtest_color=no")}, env,
        90000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the X11 run did not finish:\n" << run.output.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
    // A skipped test also ends with success but reports 0 tests passed, so the exit result alone
    // would not prove that the checks ran.
    EXPECT_TRUE(run.output.contains(QLatin1String("[  PASSED  ] 1 test")))
        << run.output.toStdString();
}

} // namespace
