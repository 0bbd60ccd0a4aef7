#pragma once

#include <QDeadlineTimer>
#include <QtTest/QTest>

#include <functional>

// Runs the event loop until `done` holds or `ms` have passed; for tests that wait on
// another process (a bus daemon, an X server), never on our own timers.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
