#pragma once

#include "platform/ScriptRunner.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <ostream>

// Answers scripts from rules and records every text it was asked to run.
// A rule matches by exact text or by a predicate and holds a queue of answers: each run
// takes the next one, and the last one keeps being given. The newest matching rule wins;
// a text that no rule matches gets the fallback (a failure: nothing running).
class FakeScriptRunner : public ScriptRunner {
public:
    using Match = std::function<bool(const QString& source)>;

    ScriptResult run(const QString& source) override;

    void answer(const QString& source, QList<ScriptResult> results);
    void answer(const QString& source, const ScriptResult& result) {
        answer(source, QList<ScriptResult>{result});
    }
    void answerWhen(Match match, QList<ScriptResult> results);
    void answerWhen(Match match, const ScriptResult& result) {
        answerWhen(std::move(match), QList<ScriptResult>{result});
    }
    void setFallback(const ScriptResult& result) { m_fallback = result; }
    // Forgets every rule; the record stays.
    void clearAnswers() { m_rules.clear(); }

    // Every text run so far, oldest first.
    const QStringList& texts() const { return m_texts; }
    int runCount() const { return static_cast<int>(m_texts.size()); }
    int runCount(const QString& source) const { return static_cast<int>(m_texts.count(source)); }
    void clearTexts() { m_texts.clear(); }

private:
    struct Rule {
        Match match;
        QList<ScriptResult> results;
    };
    QList<Rule> m_rules;
    ScriptResult m_fallback = ScriptResult::failure(AutomationError::notRunning);
    QStringList m_texts;
};

// Names in failure messages instead of raw bytes.
void PrintTo(AutomationError code, std::ostream* os);
