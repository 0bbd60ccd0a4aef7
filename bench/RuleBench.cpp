#include "model/DeskSettings.h"
#include "model/SiteRule.h"

#include "FakePreferences.h"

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
} // namespace
