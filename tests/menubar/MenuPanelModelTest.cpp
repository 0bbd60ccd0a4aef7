/*
 * Checks the model behind the popover's panel: its texts, dial, length chips, browser warnings and
 * gear menu. The model reads the fixture's shared state and acts through the callbacks that make()
 * supplies, so most tests change one and read the other. Browser probes go through two queues:
 * runAllBackground() does the query and runPending() delivers the answer, and the warnings change
 * only after both. This lets a test place a change, a newer probe or the end of the model between
 * the two steps. The last test covers the arithmetic for drawing the dial.
 */
#include "MenuBarFixture.h"
#include "RecordingUsageSink.h"
#include "menubar/FocusDialFigures.h"

#include <QLocale>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// Supplies the model with callbacks in place of a controller. The session callbacks drive the real
// focus session; the others only leave a word in calls.
class MenuPanelModelTest : public MenuBarFixture {
protected:
    std::unique_ptr<MenuPanelModel> make() {
        MenuPanelModel::Actions actions;
        // The requested length is noted before the session starts, so a test can tell what the
        // panel asked for apart from what the session made of it.
        actions.startFocus = [this](std::optional<int> m) {
            started.push_back(m);
            focus.start(m);
        };
        actions.stopFocus = [this] { focus.stop(false); };
        actions.extendFocus = [this] { focus.extend(5); };
        actions.practice = [this] { calls << "practice"; };
        actions.settings = [this](std::optional<QString>) { calls << "settings"; };
        actions.quit = [this] { calls << "quit"; };
        // The guard switch is read first, so "off" wins over a running session.
        actions.status = [this] {
            if (!settings.guardOn())
                return GuardStatus::off;
            return focus.isActive() ? GuardStatus::focus : GuardStatus::guarding;
        };
        actions.refresh = [this] { calls << "refresh"; };
        return std::make_unique<MenuPanelModel>(actions, panelServices());
    }
    // The result of find() is used without a check, so the id must be one from the browser table.
    static Browser browser(const QString& id) { return *Browser::find(id); }
    static QStringList rowTexts(const MenuPanelModel& m) {
        QStringList out;
        for (const auto& row : m.warnings())
            out << row.text + " | " + row.button;
        return out;
    }

    // A nullopt entry is a start without a time limit, which differs from no entry at all.
    QList<std::optional<int>> started;
    QStringList calls;
};

// The number is the sum of tabs closed by the guard and pages the user left alone: 2 and 3 give "5
// stopped today". A sum of zero gives an empty text and not "0 stopped today".
TEST_F(MenuPanelModelTest, CountTextAppearsFromTheFirstStoppedPageOn) {
    auto m = make();
    struct Row {
        int closed, self;
        QString text;
    };
    const Row rows[] = {
        {.closed = 0, .self = 0, .text = ""},
        {.closed = 0, .self = 1, .text = "1 stopped today"},
        {.closed = 2, .self = 3, .text = "5 stopped today"},
    };
    for (const Row& row : rows) {
        // The closed count only goes up, so each row tops it up from the row before. New rows must
        // keep this column in rising order.
        while (stats.closedToday() < row.closed)
            stats.recordTabClosed();
        stats.setSelfClosedToday(row.self);
        EXPECT_EQ(m->countText(), row.text) << row.closed << "+" << row.self;
        // The self-closed count is set and not added to, so it is put back to zero for the next
        // row.
        stats.setSelfClosedToday(0);
    }
}

// A call changes the wording only while guarding, and the colour stays green. In a focus session
// the label is "Focusing" with or without a call.
TEST_F(MenuPanelModelTest, StatusLabelsAndTheirColours) {
    auto m = make();
    using C = MenuPanelModel::StatusColour;
    struct Row {
        GuardStatus status;
        bool inCall;
        QString label;
        C colour;
    };
    const Row rows[] = {
        {.status = GuardStatus::guarding, .inCall = false, .label = "Guarding", .colour = C::green},
        {.status = GuardStatus::guarding,
         .inCall = true,
         .label = "Guarding quietly",
         .colour = C::green},
        {.status = GuardStatus::focus, .inCall = true, .label = "Focusing", .colour = C::purple},
        {.status = GuardStatus::off, .inCall = false, .label = "Off", .colour = C::secondary},
    };
    for (const Row& row : rows) {
        inCall = row.inCall;
        EXPECT_EQ(m->statusLabel(row.status), (MenuPanelModel::StatusLabel{row.label, row.colour}))
            << row.label.toStdString();
    }
    // The tooltip is built from the breed at the time of asking, so a model that already exists
    // follows a change of cat.
    settings.setBreed("mochi");
    EXPECT_EQ(m->statusToolTip(), "Doomscroll tabs Mochi closed today, plus pages you left "
                                  "yourself while Mochi was staring.");
}

TEST_F(MenuPanelModelTest, TurnOnShowsOnlyWhenOffAndSwitchesTheGuardOn) {
    auto m = make();
    EXPECT_FALSE(m->showsTurnOn());
    focus.start(25);
    EXPECT_FALSE(m->showsTurnOn());
    // The session started above is still running, yet the button appears, because the switch
    // counts for more than the session.
    settings.setGuardOn(false);
    EXPECT_TRUE(m->showsTurnOn());
    // Drops the writes made while setting up, so that the single key found below comes from
    // turnOn() alone.
    store.clearLog();
    m->turnOn();
    EXPECT_TRUE(settings.guardOn());
    EXPECT_EQ(store.writtenKeys(), QStringList({"guardOn"}));
    EXPECT_EQ(calls, QStringList({"refresh"}));
}

// Without a session the dial shows the stored length as a share of 90 minutes, so 25 gives 25/90.
// A planned session shows the share left: 1200 of 1500 s is 0.8. An open session, like a stored 0,
// fills the ring. 120 minutes gives more than 1, since the limit is applied only when drawing.
TEST_F(MenuPanelModelTest, DialFiguresForEachSessionState) {
    auto m = make();
    struct Row {
        const char* name;
        std::optional<int> stored; // "panel.minutes"
        bool start = false;
        std::optional<int> session; // planned minutes of the running session
        double after = 0;
        double progress;
        QString clock;
        QString caption; // empty: checked apart
    };
    const Row rows[] = {
        {.name = "default",
         .stored = std::nullopt,
         .progress = 25 / 90.0,
         .clock = "25:00",
         .caption = "minutes"},
        {.name = "no limit", .stored = 0, .progress = 1, .clock = "∞", .caption = "no time limit"},
        {.name = "above 90",
         .stored = 120,
         .progress = 120 / 90.0,
         .clock = "120:00",
         .caption = "minutes"},
        {.name = "unplanned",
         .stored = 25,
         .start = true,
         .session = std::nullopt,
         .after = 90,
         .progress = 1,
         .clock = "1:30",
         .caption = "focused"},
        {.name = "planned",
         .stored = 25,
         .start = true,
         .session = 25,
         .after = 300,
         .progress = 0.8,
         .clock = "20:00",
         .caption = ""},
    };
    for (const Row& row : rows) {
        // The value goes straight into the store, not through PanelMinutes, and the model still
        // has to pick it up.
        if (row.stored)
            store.setValue("panel.minutes", qint64(*row.stored));
        else
            store.remove("panel.minutes");
        if (row.start)
            focus.start(row.session);
        scheduler.advance(row.after);
        EXPECT_NEAR(m->dialProgress(), row.progress, 1e-9) << row.name;
        EXPECT_EQ(m->dialClockText(), row.clock) << row.name;
        // The caption of a planned session is a time of day that depends on the locale, so it has
        // a test of its own.
        if (!row.caption.isEmpty()) {
            EXPECT_EQ(m->dialCaption(), row.caption) << row.name;
        }
        focus.stop(false);
    }
}

TEST_F(MenuPanelModelTest, APlannedSessionsCaptionIsItsEndInTheLocalesHoursAndMinutes) {
    auto m = make();
    // An end with seconds of its own, which the caption must not show.
    scheduler.advance(28.4);
    focus.start(25);
    scheduler.advance(300);
    // The plan is 1500 s and 300 have passed, so the end lies 1200 s after the clock's present
    // time.
    const QDateTime end =
        QDateTime::fromMSecsSinceEpoch(qint64((clock.wallTime() + 1200) * 1000), clock.timeZone());
    // If the end fell on a full minute, the check for hidden seconds would prove nothing, so the
    // test insists on this first.
    ASSERT_NE(end.time().second(), 0);
    const QString hhmm = end.time().toString("HH:mm");
    // Turns 24 hours into 12: 0 and 12 both give 12, and 13 gives 1.
    const int hour12 = end.time().hour() % 12 == 0 ? 12 : end.time().hour() % 12;
    const QString ampm = end.time().hour() < 12 ? "AM" : "PM";
    struct Row {
        QLocale locale;
        QString prefix; // the caption starts so
        QString suffix; // and ends so
    };
    const Row rows[] = {
        {.locale = QLocale::c(), .prefix = "ends " + hhmm, .suffix = hhmm},
        {.locale = QLocale(QLocale::German, QLocale::Germany),
         .prefix = "ends " + hhmm,
         .suffix = hhmm},
        {.locale = QLocale(QLocale::English, QLocale::UnitedStates),
         .prefix = "ends " + QString::number(hour12) + end.time().toString(":mm"),
         .suffix = ampm},
    };
    // The default locale belongs to the whole process. It is kept here and put back after the
    // loop, or later tests would run with the American one.
    const QLocale before;
    for (const Row& row : rows) {
        QLocale::setDefault(row.locale);
        const QString caption = m->dialCaption();
        EXPECT_TRUE(caption.startsWith(row.prefix)) << caption.toStdString();
        EXPECT_TRUE(caption.endsWith(row.suffix)) << caption.toStdString();
        EXPECT_EQ(caption.count(':'), 1) << "never seconds: " << caption.toStdString();
    }
    QLocale::setDefault(before);
    EXPECT_TRUE(m->showsExtend());
    focus.stop(false);
    focus.start(std::nullopt);
    EXPECT_FALSE(m->showsExtend()) << "a session without a plan shows only Stop";
}

TEST_F(MenuPanelModelTest, ChipsFollowTheStoredLengthAndStartTheChosenSession) {
    auto m = make();
    QList<int> lengths;
    QStringList labels, tips;
    for (const auto& chip : m->chips()) {
        lengths << chip.minutes;
        labels << chip.label;
        tips << chip.toolTip;
        // Nothing is stored yet, so the default of 25 decides which chip is selected.
        EXPECT_EQ(chip.selected, chip.minutes == 25);
    }
    EXPECT_EQ(lengths, QList<int>({15, 25, 50, 90, 0}));
    EXPECT_EQ(labels, QStringList({"15", "25", "50", "90", "∞"}));
    EXPECT_EQ(tips, QStringList(
                        {"15 minutes", "25 minutes", "50 minutes", "90 minutes", "No time limit"}));

    PanelMinutes elsewhere{store}; // the Focus Sessions pane reads the same key
    // A second object on the same store must hear of the change. This is how two views of one
    // setting stay in step.
    QSignalSpy followed(&elsewhere, &PanelMinutes::changed);
    store.clearLog();
    m->pickMinutes(0);
    EXPECT_EQ(store.writtenKeys(), QStringList({"panel.minutes"}));
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed.first().first().toInt(), 0);
    EXPECT_TRUE(m->chips().last().selected);
    m->startFocus();
    // Picking a length during a session leaves that session alone and counts for the next start.
    // The record therefore reads nullopt, from the stored 0, and then 50.
    m->pickMinutes(50);
    focus.stop(false);
    m->startFocus();
    EXPECT_EQ(started, (QList<std::optional<int>>{std::nullopt, 50}));
}

// Checks have to come before the conversion to a whole number. Cutting -0.5 down would give 0,
// which means no time limit, and 1e300 does not fit an int, where C++ leaves the conversion
// undefined. Text is not parsed, so "50" reads as 25 too.
TEST_F(MenuPanelModelTest, AStoredLengthBelowZeroReadsAsTheDefault) {
    struct Row {
        const char* name;
        std::optional<PrefValue> stored;
        int minutes;
    };
    const Row rows[] = {
        {"absent", std::nullopt, 25},
        {"negative", PrefValue(qint64(-5)), 25},
        {"negative double", PrefValue(-0.5), 25},
        {"zero", PrefValue(qint64(0)), 0},
        {"forty", PrefValue(qint64(40)), 40},
        {"double", PrefValue(50.0), 50},
        {"text", PrefValue(QStringLiteral("50")), 25},
        {"not a number", PrefValue(std::nan("")), 25},
        {"huge", PrefValue(1e300), 25},
    };
    auto m = make();
    for (const Row& row : rows) {
        if (row.stored)
            store.seed("panel.minutes", *row.stored);
        else
            store.remove("panel.minutes");
        EXPECT_EQ(minutes.value(), row.minutes) << row.name;
    }
    // A bad stored value must not start a session that ends at once as completed.
    store.seed("panel.minutes", qint64(-5));
    m->startFocus();
    EXPECT_EQ(started.last(), 25);
    // Two seconds are enough for a session with an end in the past to be noticed and finished;
    // this one must still run.
    scheduler.advance(2.0);
    EXPECT_TRUE(focus.isActive());
}

// Only two states make a row: "denied" offers Fix… and "not asked" offers Allow…. Browsers that
// are not running, already granted or in an unknown state are left out, as the user has nothing to
// do there.
TEST_F(MenuPanelModelTest, WarningsListRunningBrowsersWeCannotReadInTableOrder) {
    // Chromium-family browsers from the table, plus the one that is never listed.
    const QString stp = "com.apple.SafariTechnologyPreview";
    // Every browser in the table counts as installed, so a missing row can only come from its
    // state or from the one exception.
    for (const Browser& b : Browser::all())
        installed << b;
    states = {
        {stp, AutomationState::notAsked},
        {"org.chromium.Chromium", AutomationState::denied},
        {"com.google.Chrome", AutomationState::notAsked},
        {"com.brave.Browser", AutomationState::notRunning},
        {"com.microsoft.edgemac", AutomationState::unknown},
        {"com.vivaldi.Vivaldi", AutomationState::granted},
    };
    auto m = make();
    m->refreshBlocked();
    // One background job covers all browsers, however many are installed.
    ASSERT_EQ(scheduler.backgroundCount(), 1);
    EXPECT_EQ(scheduler.backgroundPriority(0), WorkPriority::UserInitiated);
    EXPECT_TRUE(asked.isEmpty()) << "the probe runs off the main thread";
    scheduler.runAllBackground();
    EXPECT_TRUE(m->warnings().isEmpty()) << "the answer comes back through the main queue";
    scheduler.runPending();
    QStringList expected;
    // The expected rows are collected by walking the table, so the comparison also proves that the
    // order is that of the table and not of the states above.
    for (const Browser& b : Browser::all()) {
        if (b.bundleID == "org.chromium.Chromium")
            expected << "Nori can't see " + b.name + " | Fix…";
        if (b.bundleID == "com.google.Chrome")
            expected << "Nori can't see " + b.name + " | Allow…";
    }
    EXPECT_EQ(rowTexts(*m), expected);
    for (const auto& [id, ask] : asked) {
        // The exception is skipped before the query and not just hidden from the result. The false
        // flag below shows that a probe never prompts the user.
        EXPECT_NE(id, stp);
        EXPECT_FALSE(ask);
    }
}

TEST_F(MenuPanelModelTest, OnlyTheNewestProbesAnswerIsShown) {
    installed = {browser("com.google.Chrome")};
    states = {{"com.google.Chrome", AutomationState::notAsked}};
    std::unique_ptr<MenuPanelModel> m;
    // The probe made on appearing reads "not asked", then stalls in the system's query;
    // meanwhile the user grants the permission and the probe after the request ends first.
    bool stalled = false;
    auto services = panelServices();
    m = std::make_unique<MenuPanelModel>(MenuPanelModel::Actions{}, [&] {
        // The first query runs the second job from within itself. The newer job thus posts
        // "granted" before the older one returns "not asked", which puts the two answers in the
        // wrong order.
        services.automationState = [&](const QString&, bool) {
            if (stalled)
                return AutomationState::granted;
            stalled = true;
            scheduler.runNextBackground(); // the newer probe runs and answers meanwhile
            return AutomationState::notAsked;
        };
        return services;
    }());
    m->refreshBlocked();
    m->refreshBlocked();
    // Takes the older job only; the newer one runs nested inside it.
    scheduler.runNextBackground();
    scheduler.runPending(); // the newer answer arrives first, the older one last
    // Had the last answer to arrive been shown, there would be a row for Chrome. The model must go
    // by the order of the requests and not by the order of arrival.
    EXPECT_TRUE(m->warnings().isEmpty()) << rowTexts(*m).join(", ").toStdString();

    // In order, the newest answer wins as well.
    auto plain = make();
    plain->refreshBlocked();
    scheduler.runAllBackground();
    // Changed between the two jobs, so the first answer says "not asked" and the second "granted".
    // Both wait in the main queue until runPending().
    states["com.google.Chrome"] = AutomationState::granted;
    plain->refreshBlocked();
    scheduler.runAllBackground();
    scheduler.runPending();
    EXPECT_TRUE(plain->warnings().isEmpty());
}

TEST_F(MenuPanelModelTest, AllowAsksThenProbesAgainAndRefreshesTheStatusItem) {
    installed = {browser("com.google.Chrome")};
    states = {{"com.google.Chrome", AutomationState::notAsked}};
    auto m = make();
    m->refreshBlocked();
    scheduler.runAllBackground();
    scheduler.runPending();
    ASSERT_EQ(m->warnings().size(), 1);
    // Forgets the queries of the first probe, so the single entry found below is the one made by
    // fix().
    asked.clear();
    m->fix(m->warnings().first());
    scheduler.runAllBackground();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().second) << "Allow… asks the user";
    // Set after the request has run but before its answer is delivered, so only a fresh probe can
    // see it.
    states["com.google.Chrome"] = AutomationState::granted;
    // Delivering the answer calls refresh and queues the new probe, whose own two steps follow.
    scheduler.runPending();
    EXPECT_EQ(calls, QStringList({"refresh"}));
    scheduler.runAllBackground();
    scheduler.runPending();
    EXPECT_TRUE(m->warnings().isEmpty());

    states["com.google.Chrome"] = AutomationState::denied;
    // The state in the row decides what fix() does, so the row can be made by hand with empty
    // texts.
    m->fix({browser("com.google.Chrome"), AutomationState::denied, {}, {}});
    EXPECT_EQ(automationSettingsOpened, 1);
    EXPECT_EQ(scheduler.backgroundCount(), 0) << "Fix… only opens the help page";
}

TEST_F(MenuPanelModelTest, AnAnswerAfterThePopoverIsGoneTouchesNothingButStillRefreshes) {
    installed = {browser("com.google.Chrome")};
    states = {{"com.google.Chrome", AutomationState::notAsked}};
    auto m = make();
    m->refreshBlocked();
    // Two jobs now wait, a probe and a request, and both must survive the end of the model that
    // queued them.
    m->requestPermission(browser("com.google.Chrome"));
    m.reset(); // the prompt took the focus and the popover closed
    scheduler.runAllBackground();
    scheduler.runPending();
    // A second round gives any follow-up job the chance to show itself.
    scheduler.runAllBackground();
    scheduler.runPending();
    // One entry, from the request's answer alone. The callback must not be reached through the
    // model, as that is already gone.
    EXPECT_EQ(calls, QStringList({"refresh"}));
    EXPECT_EQ(scheduler.backgroundCount(), 0) << "no probe for a panel that is gone";
}

TEST_F(MenuPanelModelTest, GearMenuFollowsTheUpdaterAndTheConfiguredLinks) {
    RecordingUsageSink sink;
    auto titlesAndStates = [](const QList<MenuPanelModel::GearItem>& items) {
        QStringList out;
        for (const auto& item : items)
            out << (item.isDivider() ? QStringLiteral("---")
                                     : item.title + (item.enabled ? "" : " (off)"));
        return out;
    };
    auto m = make();
    EXPECT_EQ(
        titlesAndStates(m->gearMenu()),
        QStringList({"Settings…", "Check for Updates… (off)", "Watch a Practice Run", "---",
                     "Join the Discord (off)", "Suggest a Feature (off)", "---", "Quit Brisko"}));
    // A disabled command can still be performed from code. It must then open nothing and record no
    // event.
    m->perform(MenuPanelModel::GearCommand::community);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sink.events().isEmpty());

    canCheck = true;
    communityURL = QUrl("https://chat.example/invite");
    feedbackURL = QUrl("file:///etc/passwd"); // only web addresses are opened
    // A new model is made because the links and the updater state have changed since the first
    // one.
    m = make();
    const auto items = m->gearMenu();
    // Dividers count in the index: 3 is a divider, so 4 is the Discord item and 5 the suggestion.
    EXPECT_TRUE(items[1].enabled);
    EXPECT_TRUE(items[4].enabled);
    EXPECT_FALSE(items[5].enabled);
    m->perform(MenuPanelModel::GearCommand::community);
    m->perform(MenuPanelModel::GearCommand::feedback);
    m->perform(MenuPanelModel::GearCommand::checkForUpdates);
    m->perform(MenuPanelModel::GearCommand::settings);
    m->perform(MenuPanelModel::GearCommand::practice);
    m->perform(MenuPanelModel::GearCommand::quit);
    EXPECT_EQ(opened, QList<QUrl>({communityURL}));
    // Of the six commands only the opened invitation leaves an event. The practice run leaves none
    // here, so its event in the controller's test comes from the controller's action and not from
    // the model.
    ASSERT_EQ(sink.events().size(), 1);
    EXPECT_EQ(sink.events().first().name, "discord_opened");
    EXPECT_EQ(std::get<QString>(sink.events().first().properties.value("from")), "panel");
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(calls, QStringList({"settings", "practice", "quit"}));
}

TEST_F(MenuPanelModelTest, RedrawsEverySecondAndOnEveryChangeItShows) {
    auto m = make();
    QSignalSpy changed(m.get(), &MenuPanelModel::changed);
    scheduler.advance(3.0);
    EXPECT_EQ(changed.size(), 3);
    changed.clear();
    settings.setBreed("tux");
    settings.setGuardOn(false);
    minutes.set(50);
    focus.start(25);
    stats.recordTabClosed();
    // Five changes must give at least one signal each; more are allowed, since one change may be
    // reported by several sources.
    EXPECT_GE(changed.size(), 5);
    focus.stop(false);
    // The session was stopped first, so the difference of one timer below is the model's own
    // redraw.
    const auto alive = scheduler.timers().size();
    m.reset();
    EXPECT_EQ(scheduler.timers().size(), alive - 1) << "the redraw ends with the panel";
}

// The result stays between 0.001 and 1, so a sliver of the ring is drawn even at zero. Infinity
// gives 0.001 and not 1, and NaN compares false with everything, so values that are not finite
// need a check of their own before the limits apply.
TEST(FocusDialFigures, DrawnFractionNeverVanishesNorOverflows) {
    struct Row {
        double progress;
        double drawn;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {.progress = -1, .drawn = 0.001},
        {.progress = 0, .drawn = 0.001},
        {.progress = 0.0005, .drawn = 0.001},
        {.progress = 0.5, .drawn = 0.5},
        {.progress = 1, .drawn = 1},
        {.progress = 1.7, .drawn = 1},
        {.progress = std::nan(""), .drawn = 0.001},
        {.progress = inf, .drawn = 0.001},
        {.progress = -inf, .drawn = 0.001},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(FocusDialFigures::drawnFraction(row.progress), row.drawn) << row.progress;
    EXPECT_EQ(FocusDialFigures::glow(true), (FocusDialFigures::Glow{0.35, 8}));
    EXPECT_EQ(FocusDialFigures::glow(false), (FocusDialFigures::Glow{0.15, 4}));
}

} // namespace
