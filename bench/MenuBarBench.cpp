// The menu bar's work once a second: the status item's refresh (icon drawn, tooltip) and
// the open popover's redraw (its model's figures, then the widgets brought up to date).
#include "FakeDesk.h"
#include "FakeMenuBarViews.h"
#include "guard/FocusSession.h"
#include "menubar/FocusLength.h"
#include "menubar/MenuBarController.h"
#include "menubar/MenuPanelModel.h"
#include "menubar/view/MenuPanel.h"
#include "menubar/view/TrayStatusItem.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Widgets need an application; the benchmarks draw off screen.
void ensureApplication() {
    // Static, so that the one application made here lives until the process ends and serves every
    // later benchmark.
    static std::unique_ptr<QApplication> app;
    if (QCoreApplication::instance())
        return;
    // Qt picks its platform plugin while the application is being constructed, so this must be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps hold of argc and argv, so both must live as long as it does; the null
    // closes the array as in main.
    static int argc = 1;
    static char name[] = "brisko_bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
}

// The shared objects over fakes, a controller over the real tray item, and the panel.
struct MenuBarDesk {
    FakeDesk desk; // the cats' pictures
    // Shorthands into desk, which must therefore be declared above them.
    FakeClock& clock = desk.platform.clock;
    FakeScheduler& scheduler = desk.platform.scheduler;
    FakePreferences store;
    DeskStats stats{store, clock};
    DeskSettings settings{store};
    FocusSession focus{clock, scheduler, desk.platform.workspace, desk.platform.notifications,
                       stats, settings};
    PanelMinutes minutes{store};
    FakeAppFocus appFocus;
    FakePopoverHost popover;
    TrayStatusItem tray;
    // Declared last and so destroyed first, while the tray item, the popover and the services it
    // was given still exist.
    std::unique_ptr<MenuBarController> controller;

    MenuBarDesk() {
        controller = std::make_unique<MenuBarController>(
            MenuBarController::Services{settings, stats, focus, minutes, clock, scheduler, appFocus,
                                        [this] { return panelServices(); }},
            &tray, &popover);
        // The popover and the controller need each other, so the popover learns of the controller
        // only once that exists.
        popover.controller = controller.get();
        // Derived from the session alone, so a refresh does not involve a watcher.
        controller->guardStatus = [this] {
            return focus.isActive() ? GuardStatus::focus : GuardStatus::guarding;
        };
        for (int i = 0; i < 7; ++i)
            stats.recordTabClosed();
    }

    // The answers from outside are constants: no call, no browsers, permission granted. What is
    // measured is thus the panel's own work on the settings, stats and session of this desk.
    MenuPanelModel::Services panelServices() {
        return MenuPanelModel::Services{
            .settings = settings,
            .focus = focus,
            .stats = stats,
            .minutes = minutes,
            .clock = clock,
            .scheduler = scheduler,
            .inCall = [] { return false; },
            .installedBrowsers = [] { return QList<Browser>{}; },
            .automationState = [](const QString&, bool) { return AutomationState::granted; },
            .openAutomationSettings = [] {},
            .openUrl = [](const QUrl&) {},
            .canCheckForUpdates = [] { return false; },
            .checkForUpdates = [] {},
            .communityURL = {},
            .feedbackURL = {},
        };
    }

    // One second later; a session that has nearly run out starts again, so that its clock
    // keeps moving however long the benchmark runs.
    void nextSecond(int& seconds) {
        clock.advance(1.0);
        // The count goes up only while a session is active. With 25 minutes, or 1500 seconds, the
        // restart at the 1200th step comes with 300 seconds left.
        if (focus.isActive() && ++seconds % 1200 == 0)
            focus.start(25);
    }

    // The actions keep a reference to the desk, so it must outlive the model. An empty refresh
    // keeps the status item's cost out of the popover's figures.
    static MenuPanelModel::Actions actions(MenuBarDesk& d) {
        MenuPanelModel::Actions a;
        a.status = [&d] { return d.controller->guardStatus(); };
        a.refresh = [] {};
        return a;
    }
};

void BM_StatusItemRefresh(benchmark::State& state) {
    ensureApplication();
    MenuBarDesk d;
    // Argument 0 measures without a session, 1 with one.
    const bool session = state.range(0) != 0;
    if (session)
        d.focus.start(25);
    int seconds = 0;
    for (auto _ : state) {
        // The step is inside the timing; without it each refresh would show the same moment.
        d.nextSecond(seconds);
        d.controller->refresh();
    }
    state.SetLabel(session ? "during a session (clock drawn on the head)" : "no session");
}
BENCHMARK(BM_StatusItemRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PopoverModelRefresh(benchmark::State& state) {
    ensureApplication();
    MenuBarDesk d;
    d.focus.start(25);
    MenuPanelModel model(MenuBarDesk::actions(d), d.panelServices());
    int seconds = 0;
    for (auto _ : state) {
        d.nextSecond(seconds);
        // What the panel reads at each redraw.
        const GuardStatus status = model.status();
        // The results go nowhere else; DoNotOptimize keeps the compiler from dropping the work
        // behind them.
        benchmark::DoNotOptimize(model.statusLabel(status));
        benchmark::DoNotOptimize(model.catName());
        benchmark::DoNotOptimize(model.countText());
        benchmark::DoNotOptimize(model.statusToolTip());
        benchmark::DoNotOptimize(model.showsTurnOn());
        benchmark::DoNotOptimize(model.chips());
        benchmark::DoNotOptimize(model.showsExtend());
        benchmark::DoNotOptimize(model.dialProgress());
        benchmark::DoNotOptimize(model.dialClockText());
        benchmark::DoNotOptimize(model.dialCaption());
    }
}
BENCHMARK(BM_PopoverModelRefresh)->Unit(benchmark::kMicrosecond);

void BM_PopoverPanelSync(benchmark::State& state) {
    ensureApplication();
    MenuBarDesk d;
    d.focus.start(25);
    MenuPanelModel model(MenuBarDesk::actions(d), d.panelServices());
    MenuPanel panel(model);
    // Shown and drawn once before the loop, so that the first layout and paint stay out of the
    // timing.
    panel.show();
    QCoreApplication::processEvents();
    int seconds = 0;
    for (auto _ : state) {
        d.nextSecond(seconds);
        panel.sync();
        // The repaints that the new texts asked for.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PopoverPanelSync)->Unit(benchmark::kMicrosecond);

} // namespace
