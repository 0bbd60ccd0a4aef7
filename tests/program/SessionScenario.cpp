// Linked to the program's own entry point for the tests. Once the cat is on the desk it starts
// a focus session, lets it run a moment and asks the program to quit the way BRISKO_TEST_QUIT
// says: "SIGTERM", "SIGINT" or "SIGHUP" raised to this process, or "quit" for
// QCoreApplication::quit(). On stdout it tells when it asked (steady clock, milliseconds) and,
// at exit, whether a session was still running.

#include "cat/view/CatPanel.h"
#include "guard/DeskCore.h"
#include "guard/FocusSession.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kCatSettles = 1000;
constexpr int kSessionRuns = 1500;

long long steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void report(const char* what, long long value) {
    std::printf("%s %lld\n", what, value);
    std::fflush(stdout);
}

bool sessionStarted = false;
// The session's last state: by the time the process exits, the program has let it go.
bool sessionActive = false;

void atExit() {
    if (sessionStarted)
        report("session-active-at-exit", sessionActive ? 1 : 0);
}

void askToQuit() {
    const QByteArray how = qgetenv("BRISKO_TEST_QUIT");
    report("quit-asked", steadyMs());
    if (how == "quit")
        QCoreApplication::quit();
    else if (how == "SIGINT")
        std::raise(SIGINT);
    else if (how == "SIGHUP")
        std::raise(SIGHUP);
    else
        std::raise(SIGTERM);
}

bool catIsUp() {
    if (!DeskCore::exists())
        return false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<CatPanel*>(window) && window->isVisible())
            return true;
    return false;
}

void waitForTheCat() {
    if (!catIsUp()) {
        QTimer::singleShot(50, qApp, waitForTheCat);
        return;
    }
    QTimer::singleShot(kCatSettles, qApp, [] {
        FocusSession& session = FocusSession::shared();
        QObject::connect(&session, &FocusSession::startedAtChanged, qApp,
                         [&session] { sessionActive = session.isActive(); });
        session.start(25);
        sessionStarted = true;
        report("session-started", steadyMs());
        QTimer::singleShot(kSessionRuns, qApp, askToQuit);
    });
}

void scenario() {
    std::atexit(atExit);
    QTimer::singleShot(0, qApp, waitForTheCat);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scenario)
