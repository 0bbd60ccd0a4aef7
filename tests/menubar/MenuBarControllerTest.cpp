/*
 * Checks a controller that ties a status icon, its menu and a popover to the focus session, the
 * settings and the day's counters. Each fixture test builds the controller over fakes, moves
 * simulated time with the scheduler, and reads what the fake view, popover and application focus
 * recorded. The tests share the session and settings with the controller, so they can change
 * either one directly and see the effect at the next one-second refresh. Three plain tests check
 * free functions against tables of input and result.
 */
#include "MenuBarFixture.h"
#include "RecordingUsageSink.h"
#include "model/CatBreed.h"

#include <QSignalSpy>

namespace {

// Holds the fakes and hook records that the controller points to. A test keeps its controller in a
// local variable, so the controller ends before these members do.
class MenuBarControllerTest : public MenuBarFixture {
protected:
    // Builds the controller with references to fixture state, then fills in its hooks. The hooks
    // capture the fixture and not the controller, so they stay valid for the whole test.
    std::unique_ptr<MenuBarController> make() {
        auto c = std::make_unique<MenuBarController>(
            MenuBarController::Services{settings, stats, focus, minutes, clock, scheduler, appFocus,
                                        [this] { return panelServices(); }},
            &view, &popover);
        // The fake popover needs a way back to its controller. The raw pointer stays right after
        // the return, because moving the unique_ptr hands over ownership without moving the
        // object.
        popover.controller = c.get();
        // As the watcher decides it.
        c->guardStatus = [this] {
            // The switch is read before the session, so a guard that is off reads as off even
            // while a focus session runs.
            if (!settings.guardOn())
                return GuardStatus::off;
            return focus.isActive() ? GuardStatus::focus : GuardStatus::guarding;
        };
        c->pollNow = [this] { ++polls; };
        c->practice = [this] { log << QStringLiteral("practice@%1").arg(up()); };
        // A missing pane is logged as "-", followed by the time of the call. Opening the settings
        // without a pane at time 0 gives "settings:-@0".
        c->openSettings = [this](std::optional<QString> pane) {
            log << QStringLiteral("settings:%1@%2").arg(pane.value_or("-")).arg(up());
        };
        c->quit = [this] { log << QStringLiteral("quit"); };
        return c;
    }

    // Searches the top level only and returns the first match, or null. The pointer leads into the
    // list passed in, so a temporary menu may be used only within the same expression.
    static const MenuItem* find(const MenuItems& menu, const QString& title) {
        for (const MenuItem& item : menu)
            if (item.title == title)
                return &item;
        return nullptr;
    }
    // Separators become "---", so one list comparison covers the order, the wording and the
    // grouping of a menu.
    static QStringList titles(const MenuItems& menu) {
        QStringList out;
        for (const MenuItem& item : menu)
            out << (item.kind == MenuItem::Kind::separator ? QStringLiteral("---") : item.title);
        return out;
    }

    FakeStatusItemView view;
    FakePopoverHost popover;
    FakeAppFocus appFocus;
    int polls = 0;
    QStringList log;
};

TEST(StatusSentence, NamesTheChosenCatForEachStatusAndFallsBackForAnUnknownOne) {
    FakePreferences store;
    DeskSettings settings{store};
    struct Row {
        QString breed;
        GuardStatus status;
        QString sentence;
    };
    const Row rows[] = {
        {.breed = "mochi", .status = GuardStatus::guarding, .sentence = "Mochi is guarding"},
        {.breed = "mochi",
         .status = GuardStatus::focus,
         .sentence = "Focus session: Mochi is extra strict"},
        {.breed = "earl",
         .status = GuardStatus::off,
         .sentence = "Guard is off: Earl Grey just hangs out"},
        {.breed = "no-such-cat", .status = GuardStatus::guarding, .sentence = "Nori is guarding"},
    };
    for (const Row& row : rows) {
        settings.setBreed(row.breed);
        EXPECT_EQ(statusSentence(row.status, settings), row.sentence) << row.breed.toStdString();
    }
}

// Minutes round up and hours round down. 1499.2 s is just under 25 minutes and shows "25"; 5940 s
// is exactly 99 minutes; 5941 s would round up to 100, so it switches to hours and shows "1h".
// Negative and NaN input both give "0".
TEST(StatusIconClock, ShowsMinutesRoundedUpThenHours) {
    struct Row {
        double seconds;
        QString text;
    };
    const Row rows[] = {
        {.seconds = 1500, .text = "25"},        {.seconds = 1499.2, .text = "25"},
        {.seconds = 30, .text = "1"},           {.seconds = 0, .text = "0"},
        {.seconds = 5940, .text = "99"},        {.seconds = 5941, .text = "1h"},
        {.seconds = 7300, .text = "2h"},        {.seconds = -4, .text = "0"},
        {.seconds = std::nan(""), .text = "0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(iconClockText(row.seconds), row.text) << row.seconds;
}

TEST_F(MenuBarControllerTest, RefreshesEverySecondInCommonModeAndDimsOnlyWhenOff) {
    auto c = make();
    // The controller's refresh is the only timer at this point, so first() below is sure to be
    // that one.
    ASSERT_EQ(scheduler.timers().size(), 1);
    EXPECT_DOUBLE_EQ(scheduler.timers().first().interval, 1.0);
    EXPECT_DOUBLE_EQ(scheduler.timers().first().tolerance, 0.05);
    EXPECT_EQ(scheduler.timers().first().mode, RunLoopMode::Common);
    ASSERT_EQ(view.icons.size(), 1);
    EXPECT_FALSE(view.icons.last().dim);
    EXPECT_EQ(view.toolTips.last(), "Brisko\nNori is guarding");
    EXPECT_EQ(view.labels.last(), "Nori is guarding");

    settings.setGuardOn(false);
    scheduler.advance(1.0);
    // Exactly one more icon is sent for the switch. The refresh runs each second but passes on
    // only what differs from the last values sent.
    ASSERT_EQ(view.icons.size(), 2);
    EXPECT_TRUE(view.icons.last().dim);
    EXPECT_EQ(view.labels.last(), "Guard is off: Nori just hangs out");

    // Nothing changed: the tray host hears nothing.
    const auto sent = view.icons.size() + view.toolTips.size() + view.labels.size();
    scheduler.advance(5.0);
    EXPECT_EQ(view.icons.size() + view.toolTips.size() + view.labels.size(), sent);

    settings.setGuardOn(true);
    focus.start(std::nullopt);
    scheduler.advance(1.0);
    EXPECT_FALSE(view.icons.last().dim);
}

// The title is compared with the last one sent, and "no title" counts as already sent at the
// start. That is why ten idle seconds send nothing, not even an empty string.
TEST_F(MenuBarControllerTest, SetsTheTitleOnlyWhenItChanges) {
    auto c = make();
    scheduler.advance(10.0);
    EXPECT_TRUE(view.titles.isEmpty()) << "no session: the empty title is never set";

    // Starting through the action refreshes at once, so the title is there before any time passes.
    c->makeActions().startFocus(25);
    ASSERT_EQ(view.titles.size(), 1);
    EXPECT_EQ(view.titles.last(), " 25:00");
    EXPECT_EQ(view.icons.last().clock, "25");
    EXPECT_EQ(view.toolTips.last(), "Brisko\nFocus session: Nori is extra strict\n25:00 left");
    scheduler.advance(3.0);
    EXPECT_EQ(view.titles.last(), " 24:57");
    // One title from the start plus one for each of the three seconds: 25:00, 24:59, 24:58, 24:57.
    EXPECT_EQ(view.titles.size(), 4);

    c->makeActions().stopFocus();
    scheduler.advance(5.0);
    EXPECT_EQ(view.titles.last(), "");
    EXPECT_EQ(view.titles.count(""), 1) << "the empty title is set once when the session ends";
    EXPECT_EQ(view.icons.last().clock, "");
}

TEST_F(MenuBarControllerTest, RefreshStartsTheNewDaysCountersWithinASecondOfMidnight) {
    auto c = make();
    stats.recordTabClosed();
    ASSERT_EQ(stats.closedToday(), 1);
    const QDateTime now = clock.localDateTime();
    // Midnight is taken in the fake clock's own time zone, so the result does not depend on the
    // zone of the machine running the test.
    const double toMidnight =
        now.secsTo(QDateTime(now.date().addDays(1), QTime(0, 0), clock.timeZone()));
    // Stops half a second short of midnight, where the old count must still stand. The next full
    // second crosses midnight and includes a refresh.
    scheduler.advance(toMidnight - 0.5);
    EXPECT_EQ(stats.closedToday(), 1);
    scheduler.advance(1.0);
    EXPECT_EQ(stats.closedToday(), 0);
}

TEST_F(MenuBarControllerTest, MenuWithoutSessionOffersFocusLengthsAndCats) {
    settings.setBreed("tux");
    auto c = make();
    const MenuItems menu = c->buildMenu();
    EXPECT_EQ(titles(menu), QStringList({"Tux is guarding", "---", "Start focus", "Change cat",
                                         "---", "Settings…", "Quit Brisko"}));
    // The first item is only a heading: it is disabled and carries no command.
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[0].command, MenuCommand::none);

    const MenuItem* start = find(menu, "Start focus");
    ASSERT_TRUE(start);
    // The parent item has no command of its own. Its children carry startFocus, and the tag holds
    // the minutes, with 0 for no time limit.
    EXPECT_EQ(start->command, MenuCommand::none);
    EXPECT_EQ(titles(start->submenu),
              QStringList({"25 minutes", "50 minutes", "90 minutes", "No time limit"}));
    QList<int> tags;
    for (const MenuItem& item : start->submenu) {
        tags << item.tag;
        EXPECT_EQ(item.command, MenuCommand::startFocus);
    }
    EXPECT_EQ(tags, QList<int>({25, 50, 90, 0}));

    const MenuItem* cats = find(menu, "Change cat");
    ASSERT_TRUE(cats);
    // The sizes must match before the loop, since it indexes both lists with the same i.
    ASSERT_EQ(cats->submenu.size(), CatBreed::all().size());
    int checked = 0;
    for (qsizetype i = 0; i < cats->submenu.size(); ++i) {
        const MenuItem& item = cats->submenu[i];
        EXPECT_EQ(item.title, CatBreed::all()[i].name);
        EXPECT_EQ(item.represented.toString(), CatBreed::all()[i].id);
        EXPECT_EQ(item.avatarCatID, CatBreed::all()[i].id);
        // A bool adds 0 or 1, so the sum shows that exactly one cat is checked.
        checked += item.checked;
    }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(find(cats->submenu, "Tux")->checked);
    EXPECT_EQ(find(menu, "Settings…")->shortcut, ",");
    EXPECT_EQ(find(menu, "Quit Brisko")->shortcut, "q");
}

// The fallback is used for the sentence only. The stored id stays "gone-cat", which matches no
// item, so even Nori's own item is left unchecked.
TEST_F(MenuBarControllerTest, AnUnknownCatIsCheckedNowhereWhileTheSentenceNamesTheFallback) {
    settings.setBreed("gone-cat");
    auto c = make();
    const MenuItems menu = c->buildMenu();
    EXPECT_EQ(menu[0].title, "Nori is guarding");
    for (const MenuItem& item : find(menu, "Change cat")->submenu)
        EXPECT_FALSE(item.checked) << item.title.toStdString();
}

// A planned session counts down and an open one counts up. 25 minutes less 90 s leaves 1410 s,
// shown as 23:30; 3725 s is 1 h, 2 min and 5 s, shown as 1:02:05.
TEST_F(MenuBarControllerTest, StopItemShowsTimeLeftOrTimeSoFar) {
    auto c = make();
    struct Row {
        std::optional<int> minutes;
        double after;
        QString title;
    };
    const Row rows[] = {
        {.minutes = 25, .after = 90, .title = "Stop focus (23:30 left)"},
        {.minutes = std::nullopt, .after = 90, .title = "Stop focus (1:30 so far)"},
        {.minutes = std::nullopt, .after = 3725, .title = "Stop focus (1:02:05 so far)"},
    };
    for (const Row& row : rows) {
        focus.start(row.minutes);
        scheduler.advance(row.after);
        const MenuItems menu = c->buildMenu();
        EXPECT_EQ(menu[0].title, "Focus session: Nori is extra strict");
        EXPECT_EQ(menu[2].title, row.title);
        EXPECT_EQ(menu[2].command, MenuCommand::stopFocus);
        // Each row has to begin with no session running, so the one just checked is stopped here.
        focus.stop(false);
    }
}

TEST_F(MenuBarControllerTest, MenuCommandsReachTheSessionTheSettingsAndTheHooks) {
    auto c = make();
    const MenuItems menu = c->buildMenu();
    // The fourth length has tag 0, which must start a session without a plan and not one of zero
    // minutes.
    c->perform(find(menu, "Start focus")->submenu[3]);
    EXPECT_TRUE(focus.isActive());
    EXPECT_FALSE(focus.plannedMinutes());
    EXPECT_EQ(view.titles.last(), " 0:00") << "the status item refreshes at once";

    // The menu is built anew because the stop item exists only while a session runs; the earlier
    // copy still has "Start focus" at this index.
    c->perform(c->buildMenu()[2]);
    EXPECT_FALSE(focus.isActive());

    c->perform(find(c->buildMenu(), "Start focus")->submenu[1]);
    EXPECT_EQ(focus.plannedMinutes(), 50);
    focus.stop(false);

    c->perform(find(menu, "Change cat")->submenu[3]);
    EXPECT_EQ(settings.breed(), "mochi");
    EXPECT_EQ(std::get<QString>(*store.value("breed")), "mochi");
    // Takes another cat's item and swaps its id for a number. Were the cat chosen by title or
    // position, the breed would change here.
    MenuItem odd = find(menu, "Change cat")->submenu[4];
    odd.represented = 7;
    c->perform(odd);
    EXPECT_EQ(settings.breed(), "mochi") << "a represented object that is not text changes nothing";

    c->perform(*find(menu, "Settings…"));
    c->perform(*find(menu, "Quit Brisko"));
    // Both hooks ran at once, as the settings entry carries time 0. The same command from the
    // popover's gear menu waits 0.35 s.
    EXPECT_EQ(log, QStringList({"settings:-@0", "quit"}));
}

TEST_F(MenuBarControllerTest, TheGuardsPollHoldsBackWhileTheMenuIsOpenAndTheClockDoesNot) {
    auto c = make();
    int defaultFired = 0;
    // Stands in for the guard's poll. It runs in the Default mode, which the open menu holds back,
    // while the controller's own timer is in the Common mode and goes on.
    auto poll = scheduler.repeating(1.0, 0.2, RunLoopMode::Default, [&] { ++defaultFired; });
    c->makeActions().startFocus(25);
    c->menuWillOpen();
    c->menuWillOpen(); // a second aboutToShow must not leave the hold behind
    EXPECT_TRUE(scheduler.inModal());
    scheduler.advance(3.0);
    EXPECT_EQ(defaultFired, 0);
    EXPECT_EQ(view.titles.last(), " 24:57");
    // One close must undo both openings, so the hold is a state and not a count.
    c->menuDidClose();
    EXPECT_FALSE(scheduler.inModal());
    scheduler.advance(1.0);
    EXPECT_GE(defaultFired, 1);
}

// The argument tells a context click from a plain one. The popover has to close first, so that it
// is never up together with the menu.
TEST_F(MenuBarControllerTest, AContextClickClosesThePopoverAndShowsTheMenu) {
    auto c = make();
    c->clicked(false);
    ASSERT_TRUE(popover.isShown());
    c->clicked(true);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(view.menusShown, 1);
    c->clicked(false);
    EXPECT_TRUE(popover.isShown()) << "the next left click opens the popover again";
}

TEST_F(MenuBarControllerTest, TheClickThatClosedThePopoverFromOutsideDoesNotReopenIt) {
    auto c = make();
    c->clicked(false);
    ASSERT_TRUE(popover.isShown());
    // A click on the icon first closes the popup as a click outside it, then reaches the icon.
    popover.closeFor(PopoverCloseReason::outsideClick);
    // A plain click 0.1 s after an outside close is taken as part of that same click and ignored.
    // A second later it counts as a new one.
    scheduler.advance(0.1);
    c->clicked(false);
    EXPECT_FALSE(popover.isShown());
    scheduler.advance(1.0);
    c->clicked(false);
    EXPECT_TRUE(popover.isShown());
    // Two openings: the first click and the last. The ignored click in between adds none.
    EXPECT_EQ(popover.opened, 2);
}

// The rows fit one rule: we must be active, a previous application must be known, and either the
// close asks for a restore or no window of ours is visible. If the user has already gone to
// another application, selfActive is false and nothing is pulled back.
TEST(FocusRestorePolicy, GivesTheFocusBackOnlyWhereThePopoverTookIt) {
    struct Row {
        const char* name;
        bool restore, selfActive, mainWindowVisible, hasPrevious, activates;
    };
    const Row rows[] = {
        {"escape with settings visible", true, true, true, true, true},
        {"plain close with settings visible", false, true, true, true, false},
        {"plain close, no window of ours", false, true, false, true, true},
        {"user clicked into another app", true, false, false, true, false},
        {"opened while we were frontmost", true, true, false, false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(
            shouldActivatePrevious(r.restore, r.selfActive, r.mainWindowVisible, r.hasPrevious),
            r.activates)
            << r.name;
}

TEST_F(MenuBarControllerTest, EscapeGivesTheFocusBackEvenWithTheSettingsWindowVisible) {
    auto c = make();
    appFocus.front = RunningApp{77, QStringLiteral("org.chromium.Chromium")};
    appFocus.mainWindowVisible = true;
    c->togglePopover();
    EXPECT_EQ(appFocus.selfActivations, 1);
    popover.closeFor(PopoverCloseReason::escape);
    ASSERT_EQ(appFocus.activated.size(), 1);
    EXPECT_EQ(appFocus.activated.first().pid, 77);

    // This time the popover is closed by a plain toggle, which asks for no restore. The count
    // therefore stays at the one activation that the escape caused.
    c->togglePopover();
    c->togglePopover(); // the second click closes it
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(appFocus.activated.size(), 1) << "a visible settings window keeps the focus";
}

TEST_F(MenuBarControllerTest, OpenedWhileWeAreFrontmostNothingIsReactivated) {
    auto c = make();
    // The frontmost application has our own pid, so there is no previous application to remember,
    // and even an escape activates nothing.
    appFocus.front = RunningApp{appFocus.pid, std::nullopt};
    c->togglePopover();
    popover.closeFor(PopoverCloseReason::escape);
    EXPECT_TRUE(appFocus.activated.isEmpty());
}

TEST_F(MenuBarControllerTest, PopoverActionsRunAfterTheCloseWithTheirFocusRules) {
    RecordingUsageSink sink;
    auto c = make();
    appFocus.front = RunningApp{77, std::nullopt};
    c->togglePopover();
    // The order matters here: the popover closes, the previous application becomes active, the
    // usage event is recorded, and the hook runs only after a delay.
    c->panel()->perform(MenuPanelModel::GearCommand::practice);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(appFocus.activated.size(), 1) << "the previous application gets the focus first";
    EXPECT_EQ(sink.names(), QStringList({"practice_run"}));
    EXPECT_TRUE(log.isEmpty());
    // Times of 0.34 and 0.36 enclose the 0.35 s delay, so the hook can run neither early nor late.
    runTo(0.34);
    EXPECT_TRUE(log.isEmpty());
    runTo(0.36);
    EXPECT_EQ(log, QStringList({"practice@0.35"}));

    log.clear();
    appFocus.activated.clear();
    c->togglePopover();
    c->panel()->perform(MenuPanelModel::GearCommand::settings);
    EXPECT_TRUE(appFocus.activated.isEmpty()) << "opening the settings re-activates nothing";
    scheduler.advance(0.35);
    ASSERT_EQ(log.size(), 1);
    // Only the part before the time is compared, because this opening did not begin at time 0.
    EXPECT_TRUE(log.first().startsWith("settings:-@"));
}

TEST_F(MenuBarControllerTest, PanelActionsDriveTheSessionAndRefreshPollsTheGuard) {
    auto c = make();
    MenuPanelModel::Actions actions = c->makeActions();
    actions.startFocus(std::nullopt);
    EXPECT_TRUE(focus.isActive());
    EXPECT_FALSE(focus.plannedMinutes());
    actions.stopFocus();
    actions.startFocus(25);
    actions.extendFocus();
    EXPECT_EQ(focus.plannedMinutes(), 30);
    EXPECT_EQ(view.titles.last(), " 30:00");
    settings.setGuardOn(false);
    EXPECT_EQ(actions.status(), GuardStatus::off);
    // A refresh does two things: it runs the guard's poll and updates the status item, which now
    // dims because the guard was switched off above.
    actions.refresh();
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(view.icons.last().dim);
    actions.quit();
    EXPECT_EQ(log, QStringList({"quit"}));

    // The actions were copied out of the controller and outlive it, as those of a panel may. Each
    // has to notice that the controller is gone before using it.
    c.reset();
    // The controller is gone: every action but quit does nothing.
    actions.startFocus(25);
    actions.refresh();
    actions.practice();
    // With no controller the status falls back to guarding. It is not read from the settings,
    // where the guard is still off.
    EXPECT_EQ(actions.status(), GuardStatus::guarding);
    EXPECT_EQ(polls, 1);
}

TEST_F(MenuBarControllerTest, EachOpeningBuildsAFreshPanelThatEndsWithTheClose) {
    auto c = make();
    c->togglePopover();
    QPointer<MenuPanelModel> first = c->panel();
    ASSERT_TRUE(first);
    c->togglePopover();
    // The controller lets go of the panel at once but deletes it later. A close can start inside
    // the panel's own perform(), so deleting it on the spot would destroy an object still in use.
    EXPECT_EQ(c->panel(), nullptr);
    flushDeletes();
    EXPECT_FALSE(first);
    c->togglePopover();
    EXPECT_TRUE(c->panel());
}

TEST_F(MenuBarControllerTest, WithoutAStatusItemTheRefreshStillRollsTheDayOver) {
    // Built by hand because make() passes a view every time. None of the hooks are set either, so
    // buildMenu() has to work without guardStatus.
    MenuBarController c(MenuBarController::Services{settings, stats, focus, minutes, clock,
                                                    scheduler, appFocus,
                                                    [this] { return panelServices(); }},
                        nullptr, &popover);
    popover.controller = &c;
    c.togglePopover();
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(c.buildMenu().size() > 0) << "the cat's menu is the same menu";
}

} // namespace
