/*
 * Answers a script text from the newest rule that matches it, and records the text before looking,
 * so a text that no rule knows is recorded as well. Exact-text rules are built on the predicate
 * form, so both kinds share one list and one order of precedence.
 */
#include "FakeScriptRunner.h"

ScriptResult FakeScriptRunner::run(const QString& source) {
    m_texts.push_back(source);
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
        if (!it->match(source))
            continue;
        // A matching rule without answers still ends the search: older rules are not tried.
        if (it->results.isEmpty())
            return m_fallback;
        // Given answers A and B, the first run removes and returns A; B is then the last one left
        // and is returned without being removed.
        if (it->results.size() > 1)
            return it->results.takeFirst();
        return it->results.first();
    }
    return m_fallback;
}

void FakeScriptRunner::answer(const QString& source, QList<ScriptResult> results) {
    answerWhen([source](const QString& s) { return s == source; }, std::move(results));
}

void FakeScriptRunner::answerWhen(Match match, QList<ScriptResult> results) {
    m_rules.push_back({std::move(match), std::move(results)});
}

void PrintTo(AutomationError code, std::ostream* os) {
    switch (code) {
    case AutomationError::none:
        *os << "none";
        break;
    case AutomationError::noNumber:
        *os << "noNumber";
        break;
    case AutomationError::notRunning:
        *os << "notRunning";
        break;
    case AutomationError::refused:
        *os << "refused";
        break;
    case AutomationError::timedOut:
        *os << "timedOut";
        break;
    case AutomationError::noSuchObject:
        *os << "noSuchObject";
        break;
    case AutomationError::notPermitted:
        *os << "notPermitted";
        break;
    case AutomationError::wouldAsk:
        *os << "wouldAsk";
        break;
    }
    *os << " (" << static_cast<int>(code) << ')';
}
