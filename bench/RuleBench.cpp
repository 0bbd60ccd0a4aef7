#include "GuardObjects.h"
#include "model/SiteRule.h"

#include <QUrl>

#include <benchmark/benchmark.h>

namespace {
// The twelve built-in rules with the last one (Twitch) switched on so that it can match, and
// a focus session running so that every rule is looked at.
struct BuiltIns {
    FakePreferences store;
    DeskSettings settings{store};

    BuiltIns() {
        QList<SiteRule> rules = SiteRule::defaultRules();
        rules.last().enabled = true;
        settings.setRules(rules);
    }
};

BuiltIns& builtIns() {
    static BuiltIns b;
    return b;
}

void decide(benchmark::State& state, const char* address, bool expectMatch) {
    const DeskSettings& settings = builtIns().settings;
    const QUrl url(QString::fromLatin1(address));
    if (settings.matchingRule(url, true).has_value() != expectMatch) {
        state.SkipWithError("unexpected decision");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.matchingRule(url, true));
}

void BM_RuleDecisionMatchesLastRule(benchmark::State& state) {
    decide(state, "https://www.twitch.tv/somechannel", true);
}
BENCHMARK(BM_RuleDecisionMatchesLastRule);

void BM_RuleDecisionMatchesNone(benchmark::State& state) {
    decide(state, "https://www.example.com/some/page?x=1", false);
}
BENCHMARK(BM_RuleDecisionMatchesNone);
// The guard's decision during a focus session in which the user let "YouTube home & Trending"
// through: on the YouTube home page it then looks on for an always rule, and finds none.
struct LetThroughSession : GuardObjects {

    LetThroughSession() {
        settings.setRules(SiteRule::defaultRules());
        focus.start(std::nullopt);
        focus.allowRule(SiteRule::feedDefaults().first().id);
    }
};

void BM_GuardDecisionPassesALetThroughFocusRule(benchmark::State& state) {
    LetThroughSession session;
    const TabInfo tab{QUrl(QStringLiteral("https://www.youtube.com/")), 1, 1};
    const SiteRule& home = SiteRule::feedDefaults().first();
    if (session.settings.matchingRule(tab.url, true) != home ||
        session.watcher.evaluate(tab).has_value()) {
        state.SkipWithError("unexpected decision");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(session.watcher.evaluate(tab));
}
BENCHMARK(BM_GuardDecisionPassesALetThroughFocusRule);
} // namespace
