// The settings window over the fakes, offscreen: opening it the first time and switching
// through its five panes (each switch builds the pane afresh). The live cat card runs on a
// fake page here; bench/settings-cost.py measures the real program with its real page.
//
//   build/bench/brisko_settings_bench [--benchmark_repetitions=5]

#include "FakeCatWebPort.h"
#include "FakeDesk.h"
#include "cat/view/CatWebView.h"
#include "guard/AppUpdater.h"
#include "menubar/FocusLength.h"
#include "settings/SettingsPane.h"
#include "settings/view/SettingsWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct SettingsObjects {
    FakeDesk desk{[](FakePlatform& p) {
        p.workspace.setInstalled(
            {QStringLiteral("org.chromium.Chromium"), QStringLiteral("com.google.Chrome")});
    }};
    PanelMinutes minutes{desk.platform.preferences};
    SettingsServices services;

    SettingsObjects() {
        services.settings = &desk.core.settings();
        services.minutes = &minutes;
        services.updater = &desk.core.startUpdater();
        services.script = &desk.core.script();
        services.workspace = &desk.platform.workspace;
        services.scheduler = &desk.platform.scheduler;
        services.loginItem = &desk.platform.loginItem;
        services.images = &desk.core.images();
        services.makeCatPage = [] {
            return std::make_unique<CatWebView>(std::make_unique<FakeCatWebPort>());
        };
    }
};

// Made, shown and drawn once, at General, then thrown away.
void BM_OpenSettingsWindow(benchmark::State& state) {
    SettingsObjects objects;
    for (auto _ : state) {
        SettingsWindow window(objects.services);
        window.show();
        window.window()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        window.window()->hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSettingsWindow)->Unit(benchmark::kMillisecond);

// One switch: the next pane is built, laid out and drawn; the old one goes.
void BM_SwitchPane(benchmark::State& state) {
    SettingsObjects objects;
    SettingsWindow window(objects.services);
    window.show();
    QApplication::processEvents();
    const QList<SettingsPane>& panes = allSettingsPanes();
    qsizetype next = 0;
    for (auto _ : state) {
        next = (next + 1) % panes.size();
        window.nav().setPane(panes[next]);
        window.window()->repaint();
        QApplication::processEvents();
        // The old pane is deleted later; let it go inside the timing, as the program does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetLabel("through general, cat, blocking, focus, browsers");
}
BENCHMARK(BM_SwitchPane)->Unit(benchmark::kMillisecond);

// A switch to one pane from General; the way back is not timed.
void BM_SwitchTo(benchmark::State& state) {
    SettingsObjects objects;
    SettingsWindow window(objects.services);
    window.show();
    QApplication::processEvents();
    const SettingsPane pane = allSettingsPanes().at(state.range(0));
    for (auto _ : state) {
        window.nav().setPane(pane);
        window.window()->repaint();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.PauseTiming();
        window.nav().setPane(SettingsPane::general);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(paneRawValue(pane).toStdString());
}
BENCHMARK(BM_SwitchTo)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
