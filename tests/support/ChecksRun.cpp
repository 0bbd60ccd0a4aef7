/*
 * Starts a program under a given environment, lets a callback act beside it, waits for its end and
 * reduces the outcome to a few flags and the merged text.
 */
#include "ChecksRun.h"

#include "XServerSession.h"

#include <QProcess>

#include <iostream>

ChecksRun runChecks(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                    int limitMs, const std::function<QString()>& whileRunning) {
    ChecksRun run;
    QProcess checks;
    endWithTest(checks);
    checks.setProcessEnvironment(env);
    checks.setProcessChannelMode(QProcess::MergedChannels);
    checks.start(program, args);
    run.started = checks.waitForStarted(5000);
    if (!run.started)
        return run;
    if (whileRunning)
        run.error = whileRunning();
    // An error from the callback skips the wait, so the program is stopped below and cannot count
    // as passed.
    run.finished = run.error.isEmpty() && checks.waitForFinished(limitMs);
    run.output = QString::fromLocal8Bit(checks.readAll());
    if (!run.finished)
        stopProcess(checks);
    // exitCode() means something only after a normal exit, hence the test of exitStatus() first.
    run.passed =
        run.finished && checks.exitStatus() == QProcess::NormalExit && checks.exitCode() == 0;
    return run;
}

void ChecksRun::print(bool everyLine) const {
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (everyLine || line.contains(QLatin1String("SKIPPED")) ||
            line.contains(QLatin1String("PASSED")))
            std::cout << "  X11: " << line.toStdString() << '\n';
}
