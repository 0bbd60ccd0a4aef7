// The settings window as the program wires it: opened from the tray's menu, the popover's
// gear menu and a second start, with the community links the program was built with.

#include "app/AppDelegate.h"
#include "app/DeskMenuBar.h"
#include "app/DeskSettingsWindow.h"
#include "guard/AppUpdater.h"
#include "menubar/MenuBarController.h"
#include "menubar/view/MenuBar.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"
#include "model/SiteRule.h"
#include "settings/AddSite.h"
#include "settings/SettingsPane.h"
#include "settings/view/CatGrid.h"
#include "settings/view/SettingsWindow.h"
#include "settings/view/WindowMemory.h"

#include "FakeDesk.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// The delegate, the menu bar and the settings window over the fakes, launched.
class SettingsWiring : public ::testing::Test {
protected:
    // The menu bar and the settings window are built on the delegate before it is told that
    // launching has finished, and the menu bar's inner object is asked for only after that. All
    // three share the one fake core, so a test can steer and read them through desk.
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services::from(desk.core));
        menuBar = std::make_unique<DeskMenuBar>(*delegate, desk.core);
        settings = std::make_unique<DeskSettingsWindow>(*delegate, desk.core);
        delegate->applicationDidFinishLaunching();
        ASSERT_NE(menuBar->menuBar(), nullptr);
    }
    // The reverse of the order of making: the window and the menu bar were built with a reference
    // to the delegate, so they have to go before it.
    void TearDown() override {
        settings.reset();
        menuBar.reset();
        delegate.reset();
    }

    // What the window shows now; none while it is not on the screen.
    std::optional<SettingsPane> shownPane() const {
        // Three ways to be off the screen: the window was never asked for, its view has been
        // destroyed after a close, or the view is closed and still waits to be deleted. The outer
        // object outlives its view, so both pointers are checked.
        SettingsWindow* w = settings->window();
        if (!w || !w->window() || !w->window()->isVisible())
            return std::nullopt;
        return w->nav().pane();
    }

    // "Settings…" of the tray's menu, as a user picks it.
    void pickSettingsInTheMenu() {
        // The caller owns the menu that statusMenu() returns, so each pick makes one and deletes
        // it at the end.
        std::unique_ptr<QMenu> menu(delegate->statusMenu());
        // The menu is never popped up here, so the signals a real showing would send are sent by
        // hand. The actions are read after aboutToShow, in case the menu is filled or updated only
        // then.
        emit menu->aboutToShow();
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QStringLiteral("Settings")))
                item = a;
        // A failed ASSERT leaves this helper only, not the test; the test then fails on the pane
        // it expects to see.
        ASSERT_NE(item, nullptr);
        item->trigger();
        emit menu->aboutToHide();
        QApplication::processEvents();
    }

    // "Settings…" of the popover's gear menu: the popover closes first.
    void pickSettingsInTheGearMenu() {
        MenuBarController& controller = menuBar->menuBar()->controller();
        controller.togglePopover();
        ASSERT_NE(controller.panel(), nullptr);
        controller.panel()->perform(MenuPanelModel::GearCommand::settings);
        // The chosen action runs after a delay on the fake scheduler, which moves only when the
        // test advances it. The extra 0.05 takes it past the moment the action is due.
        desk.platform.scheduler.advance(MenuBarController::kActionDelay + 0.05);
        QApplication::processEvents();
    }

    // This waits only until the window is off the screen, not until it is destroyed;
    // runEventLoop() is for that.
    void hide() {
        settings->window()->window()->close();
        QApplication::processEvents();
        ASSERT_EQ(shownPane(), std::nullopt);
    }

    // One turn of the event loop, where what was let go is deleted.
    static void runEventLoop() {
        // Outside a running loop, processEvents() leaves alone the objects handed to
        // deleteLater(). They are deleted only in a loop started with exec(), so tests that check
        // for destruction need this.
        QEventLoop loop;
        // Queued before exec(), which blocks: the zero timer fires once the loop is running and
        // ends it.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Needs an open window, since neither window pointer is checked. The search covers the pane
    // shown now and everything nested in it, and gives null when no button has that object name.
    QAbstractButton* paneButton(const char* name) const {
        return settings->window()->window()->pane()->findChild<QAbstractButton*>(
            QLatin1String(name));
    }

    // Declared first and so destroyed last: the objects below are built on its core.
    FakeDesk desk;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<DeskMenuBar> menuBar;
    std::unique_ptr<DeskSettingsWindow> settings;
};

TEST_F(SettingsWiring, TheTraysMenuOpensTheWindowAtGeneralThenWhereTheUserLeftIt) {
    EXPECT_EQ(settings->window(), nullptr) << "made the first time it is asked for";
    pickSettingsInTheMenu();
    EXPECT_EQ(shownPane(), SettingsPane::general);

    settings->window()->nav().select(QStringLiteral("browsers"));
    hide();
    pickSettingsInTheMenu();
    EXPECT_EQ(shownPane(), SettingsPane::browsers);
    // shownPane() reads the navigation's selection; this checks that the pane actually built in
    // the new window follows it.
    EXPECT_EQ(settings->window()->window()->pane()->objectName(), QStringLiteral("browsersPane"));
}

// A closed window holds no memory: it is destroyed, and the next open builds one anew, on the
// pane asked for or where the user left.
TEST_F(SettingsWiring, ClosingTheWindowDestroysItAndTheNextOpenMakesAFreshOne) {
    struct Way {
        const char* name;
        std::function<void(SettingsView*)> close;
    };
    const Way ways[] = {
        {.name = "its close button",
         .close =
             [](SettingsView* v) {
                 // What the window manager's close reaches the window with.
                 QCloseEvent event;
                 QCoreApplication::sendEvent(v->windowHandle(), &event);
             }},
        {.name = "Escape", .close = [](SettingsView* v) { QTest::keyClick(v, Qt::Key_Escape); }},
        {.name = "close()", .close = [](SettingsView* v) { v->close(); }},
    };
    for (const Way& way : ways) {
        delegate->openSettings(QStringLiteral("blocking"));
        ASSERT_EQ(shownPane(), SettingsPane::blocking) << way.name;
        // A QPointer turns null when its object is destroyed, which tells a destroyed window from
        // a hidden one. Right after the close the window must be off the screen; after a turn of
        // the event loop it must be gone.
        QPointer<SettingsView> first = settings->window()->window();
        way.close(first);
        EXPECT_EQ(shownPane(), std::nullopt) << way.name;
        runEventLoop();
        EXPECT_TRUE(first.isNull()) << way.name << ": the closed window was kept";

        // A different pane from the one just closed, so the new window has to follow the request
        // and not merely the last selection.
        delegate->openSettings(QStringLiteral("focus"));
        ASSERT_EQ(shownPane(), SettingsPane::focus) << way.name;
        SettingsView* fresh = settings->window()->window();
        EXPECT_NE(fresh, first.data()) << way.name;
        EXPECT_TRUE(fresh->isVisible()) << way.name;
        EXPECT_EQ(fresh->pane()->objectName(), QStringLiteral("focusPane")) << way.name;
        fresh->close();
        runEventLoop();
    }
    // A second start after a close: where the user left.
    delegate->applicationShouldHandleReopen();
    // The last round ended on focus and a second start names no pane, so focus has to come back.
    EXPECT_EQ(shownPane(), SettingsPane::focus);
    ASSERT_NE(paneButton("addSite"), nullptr) << "a working pane in the new window";
}

// What the window showed goes back once it has gone: the cat grid's twenty pictures are let
// go (nothing else shows them), and the next window looks them up again.
TEST_F(SettingsWiring, ClosingTheWindowLetsGoOfItsCatsPictures) {
    desk.platform.images.decodes = true;
    for (const CatBreed& cat : CatBreed::all())
        desk.platform.images.add(QStringLiteral("cat-") + cat.id,
                                 QImage(64, 64, QImage::Format_ARGB32));
    CatImageCache& cache = desk.core.images();
    // Counts by asking for cell 0, 1, 2 and so on until there is none: with twenty cells, cell(20)
    // is null and the count is 20. No view or no grid counts as 0.
    const auto cells = [this] {
        SettingsView* view = settings->window()->window();
        const auto* grid = view ? view->findChild<CatGrid*>() : nullptr;
        qsizetype n = 0;
        while (grid && grid->cell(int(n)))
            ++n;
        return n;
    };

    delegate->openSettings(QStringLiteral("cat"));
    ASSERT_EQ(shownPane(), SettingsPane::cat);
    ASSERT_EQ(cells(), CatBreed::all().size());
    EXPECT_EQ(cache.held(), CatBreed::all().size());
    // The number of lookups once the first window has its pictures. The second window must add
    // exactly one for each breed: fewer would mean pictures were kept, more that some were asked
    // for twice.
    const qsizetype lookups = desk.platform.images.asked().size();

    settings->window()->window()->close();
    runEventLoop();
    EXPECT_EQ(cache.held(), CatBreed::all().size()) << "let go before the window has gone";
    // The pictures outlive the window by this delay, counted on the fake scheduler, so nothing is
    // let go until the test moves the time.
    desk.platform.scheduler.advance(WindowMemory::kGiveBackDelay);
    EXPECT_EQ(cache.held(), 0) << "a closed window's pictures are kept";

    delegate->openSettings(QStringLiteral("cat"));
    ASSERT_EQ(cells(), CatBreed::all().size());
    EXPECT_EQ(desk.platform.images.asked().size(), lookups + CatBreed::all().size())
        << "the next window does not look its pictures up again";
    EXPECT_EQ(cache.held(), CatBreed::all().size());
}

// A sheet over the window goes with it, undone; the next window opens free of it.
TEST_F(SettingsWiring, ClosingTheWindowUnderASheetUndoesTheSheet) {
    struct Sheet {
        const char* name;
        const char* button;
        std::function<void(QDialog*)> fill;
    };
    const Sheet sheets[] = {
        {.name = "add a site",
         .button = "addSite",
         .fill =
             [](QDialog* d) {
                 QTest::keyClicks(d->findChild<QLineEdit*>(), QStringLiteral("example.org"));
             }},
        {.name = "restore the defaults", .button = "restoreDefaults", .fill = [](QDialog*) {}},
    };
    DeskSettings& store = desk.core.settings();
    // Rules of the user's, which a restore would take.
    ASSERT_TRUE(addSite(store, QStringLiteral("mine.example"), RuleScope::Always));
    for (const Sheet& sheet : sheets) {
        delegate->openSettings(QStringLiteral("blocking"));
        QPointer<SettingsView> view = settings->window()->window();
        // A copy, so changes to the store while the sheet is open cannot change what it is
        // compared with.
        const QList<SiteRule> before = store.rules();
        QAbstractButton* open = paneButton(sheet.button);
        ASSERT_NE(open, nullptr) << sheet.name;
        // The click has to return with the sheet still up, as the steps below work on it. A sheet
        // run with exec() would hold the test here.
        open->click();
        QPointer<QDialog> dialog = view->findChild<QDialog*>();
        ASSERT_NE(dialog, nullptr) << sheet.name;
        ASSERT_TRUE(dialog->isVisible()) << sheet.name;
        sheet.fill(dialog);

        // The site is typed but not added, and the restore is not confirmed, so closing now must
        // count as cancelling.
        view->close();
        runEventLoop();
        EXPECT_TRUE(view.isNull()) << sheet.name;
        EXPECT_TRUE(dialog.isNull()) << sheet.name;
        // A modal sheet left behind would block input to the program's other windows.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << sheet.name;
        EXPECT_EQ(store.rules(), before) << sheet.name << ": a closed sheet changed the rules";

        delegate->openSettings(std::nullopt);
        ASSERT_EQ(shownPane(), SettingsPane::blocking) << sheet.name;
        EXPECT_EQ(settings->window()->window()->findChild<QDialog*>(), nullptr) << sheet.name;
        settings->window()->window()->close();
        runEventLoop();
    }
}

TEST_F(SettingsWiring, TheGearMenuOpensTheWindowOnceThePopoverHasClosed) {
    pickSettingsInTheGearMenu();
    EXPECT_EQ(shownPane(), SettingsPane::general);
    EXPECT_EQ(menuBar->menuBar()->controller().panel(), nullptr) << "the popover is gone";

    settings->window()->nav().select(QStringLiteral("focus"));
    hide();
    pickSettingsInTheGearMenu();
    EXPECT_EQ(shownPane(), SettingsPane::focus);
}

TEST_F(SettingsWiring, ANamedPaneIsShownAndASecondStartKeepsTheSelection) {
    struct Case {
        const char* name;
        std::optional<QString> pane;
        SettingsPane shown;
    };
    // The rows build on each other. "Browsers" with a capital is not a pane's name, so the window
    // stays on blocking from the row before; focus, from the last row, is what the second start
    // must keep.
    const Case cases[] = {
        {.name = "named", .pane = QStringLiteral("blocking"), .shown = SettingsPane::blocking},
        {.name = "not a pane", .pane = QStringLiteral("Browsers"), .shown = SettingsPane::blocking},
        {.name = "named again", .pane = QStringLiteral("focus"), .shown = SettingsPane::focus},
    };
    for (const Case& c : cases) {
        delegate->openSettings(c.pane);
        EXPECT_EQ(shownPane(), c.shown) << c.name;
        hide();
    }
    delegate->applicationShouldHandleReopen();
    EXPECT_EQ(shownPane(), SettingsPane::focus);
}

TEST_F(SettingsWiring, TheCommunityRowsUseTheLinksTheProgramWasBuiltWith) {
    // The popover's items, from the same build option.
    MenuBarController& controller = menuBar->menuBar()->controller();
    controller.togglePopover();
    ASSERT_NE(controller.panel(), nullptr);
    // Noted down while the popover is open, so nothing below needs its panel after it is
    // dismissed.
    std::map<QString, bool> gearEnabled;
    for (const MenuPanelModel::GearItem& item : controller.panel()->gearMenu())
        gearEnabled[item.title] = item.enabled;
    controller.dismissPopover(false, {});

    delegate->openSettings(QStringLiteral("general"));
    QWidget* pane = settings->window()->window()->pane();
    struct Row {
        const char* title;
        const char* gearTitle;
        QUrl link;
    };
    const Row rows[] = {
        {.title = "Join the Brisko Discord",
         .gearTitle = "Join the Discord",
         .link = communityURL()},
        {.title = "Suggest a feature", .gearTitle = "Suggest a Feature", .link = feedbackURL()}};
    for (const Row& row : rows) {
        // Checked first because operator[] would add a missing title as false, which would pass
        // for an item with an empty link.
        ASSERT_TRUE(gearEnabled.contains(QString::fromUtf8(row.gearTitle))) << row.gearTitle;
        EXPECT_EQ(gearEnabled[QString::fromUtf8(row.gearTitle)], !row.link.isEmpty())
            << row.gearTitle;
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : pane->findChildren<QAbstractButton*>())
            if (b->accessibleName() == QLatin1String(row.title))
                button = b;
        ASSERT_NE(button, nullptr) << row.title;
        EXPECT_EQ(button->isEnabled(), !row.link.isEmpty()) << row.title;
        // Cleared for each row, so the one address expected below comes from this row's click. A
        // disabled button ignores click(), so a row without a link must open nothing.
        desk.platform.workspace.clearOpened();
        button->click();
        if (row.link.isEmpty()) {
            EXPECT_TRUE(desk.platform.workspace.opened().isEmpty()) << row.title;
        } else {
            ASSERT_EQ(desk.platform.workspace.opened().size(), 1) << row.title;
            EXPECT_EQ(desk.platform.workspace.opened().first().url, row.link) << row.title;
        }
    }
}

// This build has no updater: updates come with the system's packages. The General pane says
// so, and offers no switch or check that would do nothing.
TEST_F(SettingsWiring, TheUpdatesSectionSaysUpdatesComeFromTheDistribution) {
    delegate->openSettings(QStringLiteral("general"));
    QWidget* pane = settings->window()->window()->pane();
    EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("automaticUpdates")), nullptr);
    QStringList texts;
    for (const QLabel* l : pane->findChildren<QLabel*>())
        texts << l->text();
    for (const QAbstractButton* b : pane->findChildren<QAbstractButton*>())
        texts << b->text();
    // Joined by line breaks, so a phrase looked for below cannot be pieced together from the texts
    // of two neighbouring widgets.
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("install by themselves"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Check for Updates"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Updates come from your distribution")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Version ") + AppUpdater::versionString()));
}

TEST(BuildLinks, OnlyAWebAddressWithAHostIsALink) {
    struct Case {
        const char* text;
        const char* link; // empty: none
    };
    const Case cases[] = {
        {.text = "", .link = ""},
        {.text = "https://chat.example.org/invite/brisko",
         .link = "https://chat.example.org/invite/brisko"},
        {.text = "http://board.example.org/?q=1", .link = "http://board.example.org/?q=1"},
        {.text = "file:///etc/passwd", .link = ""},
        {.text = "javascript:alert(1)", .link = ""},
        {.text = "https://", .link = ""},
        {.text = "chat.example.org", .link = ""},
    };
    // An empty text makes an empty QUrl, so the rows without a link expect webLink() to return an
    // empty one.
    for (const Case& c : cases)
        EXPECT_EQ(webLink(QString::fromUtf8(c.text)), QUrl(QString::fromUtf8(c.link))) << c.text;
}

} // namespace
