#include "GuardObjects.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kChromePid = 100;

// Chrome in front on a TikTok page (the third built-in rule), granted, with a few windows of
// other applications above its own; the first poll reports the drift, every later one
// refreshes it.
struct GuardedDesk : GuardObjects {
    int drifts = 0;

    GuardedDesk() {
        const Browser chrome = *Browser::find(QStringLiteral("com.google.Chrome"));
        settings.setRules(SiteRule::defaultRules());
        screens.add(Rect{0, 0, 1728, 1117});
        windows.add(WindowInfo{1, 25, 0, 0, 1728, 24}); // a panel
        windows.add(300, 50, 60, 180, 120);             // a small window of another program
        windows.add(kChromePid, 0, 30, 120, 90);        // one of Chrome's pop-ups
        windows.add(kChromePid, 80, 40, 1400, 960);
        workspace.setFrontmost(kChromePid, chrome.bundleID);
        automation.setCode(chrome.bundleID, AutomationError::none);
        tabs.answerReads(
            chrome.bundleID,
            FakeBrowserTabs::tab(QStringLiteral("https://www.tiktok.com/@cat/video/1"), 3, 7));
        watcher.onDrift = [this](const Drift&) { ++drifts; };
        watcher.tick();
    }
};

void BM_GuardPollRefreshingADrift(benchmark::State& state) {
    GuardedDesk desk;
    if (desk.drifts != 1 || !desk.watcher.current()) {
        state.SkipWithError("the page was not reported");
        return;
    }
    int polls = 0;
    for (auto _ : state) {
        desk.watcher.tick();
        // The fake keeps every request; keep that record from growing through the run.
        if (++polls % 4096 == 0)
            desk.tabs.clearRequests();
    }
    if (desk.drifts != 1 || !desk.watcher.current())
        state.SkipWithError("a refresh reported the page again");
}
BENCHMARK(BM_GuardPollRefreshingADrift);

} // namespace
