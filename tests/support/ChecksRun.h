#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// A program of checks of ours (a second test program that needs Qt on a real display), run to
// its end under `env`, and how it ended.
struct ChecksRun {
    bool started = false;
    // By itself, within the limit; else it was stopped.
    bool finished = false;
    // A normal exit with status 0.
    bool passed = false;
    QString output;
    // What went wrong while it ran, in `whileRunning`.
    QString error;

    // Its summary lines (PASSED, SKIPPED), or every line, into this test's own output.
    void print(bool everyLine = false) const;
};

// `whileRunning`, when given, runs once the checks have started (helpers that must come after
// them); a text it returns is an error, which stops the checks.
ChecksRun runChecks(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                    int limitMs, const std::function<QString()>& whileRunning = {});
