// The settings window over the fakes, offscreen: opening it the first time and switching
// through its five panes (each switch builds the pane afresh), and opening Blocked Sites with
// 10, 1,000 and 10,000 rules, with the memory that costs. The live cat card runs on a fake
// page here; bench/settings-cost.py measures the real program with its real page.
//
//   build/bench/brisko_settings_bench [--benchmark_repetitions=5]
//   build/bench/brisko_settings_bench --benchmark_filter=BlockedSites

#include "FakeCatWebPort.h"
#include "FakeDesk.h"
#include "cat/view/CatWebView.h"
#include "guard/AppUpdater.h"
#include "menubar/FocusLength.h"
#include "model/DeskSettings.h"
#include "settings/SettingsPane.h"
#include "settings/view/SettingsWindow.h"

#include <QApplication>
#include <QFile>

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

// Resident memory of this process, in MiB.
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

QList<SiteRule> manyRules(int count) {
    QList<SiteRule> rules;
    rules.reserve(count);
    for (int i = 0; i < count; ++i)
        rules.push_back(SiteRule::make(QStringLiteral("Site %1").arg(i),
                                       QStringLiteral("site%1.example/feed").arg(i), i % 3 != 0,
                                       i % 2 ? RuleScope::Always : RuleScope::Focus));
    return rules;
}

// Blocked Sites opened (built, laid out, drawn) from General with this many rules of both
// scopes; half of them are its own. Counters: what the process holds more with the pane open
// than before, and after it was left again.
void BM_OpenBlockedSites(benchmark::State& state) {
    SettingsObjects objects;
    objects.desk.core.settings().setRules(manyRules(int(state.range(0))));
    SettingsWindow window(objects.services);
    window.show();
    QApplication::processEvents();
    const double before = residentMiB();
    double open = 0;
    double left = 0;
    bool first = true;
    for (auto _ : state) {
        window.nav().setPane(SettingsPane::blocking);
        window.window()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        if (first)
            open = residentMiB() - before;
        window.nav().setPane(SettingsPane::general);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (first)
            left = residentMiB() - before;
        first = false;
        state.ResumeTiming();
    }
    state.counters["open_MiB"] = open;
    state.counters["left_MiB"] = left;
    state.SetLabel(std::to_string(state.range(0)) + " rules");
}
BENCHMARK(BM_OpenBlockedSites)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
