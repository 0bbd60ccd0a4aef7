// How long the user has been away in a Wayland session: which of the desktop's ways of saying
// it is taken, what the compositors' idle notices come to, and the bus services as they answer.

#include "platform/linux/IdleSources.h"
#include "platform/linux/wayland/IdleTimeout.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include "LogCapture.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// An idle source whose replies are fixed at construction, so the choice among several can be
// tested with no compositor and no bus behind it.
class ScriptedSource : public IdleSource {
public:
    ScriptedSource(QString name, bool answers, double seconds)
        : m_name(std::move(name)), m_answers(answers), m_seconds(seconds) {}
    bool answers() const override { return m_answers; }
    QString name() const override { return m_name; }
    double secondsSinceLastInput() const override { return m_seconds; }

private:
    QString m_name;
    bool m_answers;
    double m_seconds;
};

// One desktop as the program would find it: each flag says whether the source of that kind
// answers, and chosen is the name that must come out.
struct SourceCase {
    const char* desktop;
    bool ext, kde, mutter, screenSaver;
    const char* chosen; // nullptr: none, never away
};

TEST(IdleSourceChoice, TheFirstThatAnswersInTheProgramsOrder) {
    const SourceCase cases[] = {
        {"KWin 5.27: both notices; the standard one wins", true, true, false, false, "ext"},
        {"sway 1.7: only KDE's notice", false, true, false, false, "kde"},
        {"GNOME: mutter on the bus", false, false, true, false, "mutter"},
        {"a desktop with only a screen saver service", false, false, false, true, "saver"},
        {"a full Plasma session with its screen saver too", true, true, false, true, "ext"},
        {"none at all", false, false, false, false, nullptr},
    };
    for (const SourceCase& c : cases) {
        std::vector<std::unique_ptr<IdleSource>> sources;
        // The order of these four lines is the preference under test. With ext and kde both
        // answering, as in the first row, "ext" must win because it was pushed first.
        sources.push_back(std::make_unique<ScriptedSource>("ext", c.ext, 11));
        sources.push_back(std::make_unique<ScriptedSource>("kde", c.kde, 22));
        sources.push_back(std::make_unique<ScriptedSource>("mutter", c.mutter, 33));
        sources.push_back(std::make_unique<ScriptedSource>("saver", c.screenSaver, 44));
        // The capture starts before the choice is made, so a line logged while the sources are
        // being looked over is caught too.
        LogCapture log;
        FirstAnsweringIdleTime idle(std::move(sources));
        if (!c.chosen) {
            EXPECT_EQ(idle.chosen(), nullptr) << c.desktop;
            EXPECT_EQ(idle.secondsSinceLastInput(), 0.0) << c.desktop;
            // Asked a second time so that the next check means something: two queries, but one
            // line in the log.
            EXPECT_EQ(idle.secondsSinceLastInput(), 0.0) << c.desktop;
            EXPECT_EQ(log.lines().filter(QStringLiteral("never counts as away")).size(), 1)
                << c.desktop;
            continue;
        }
        // An assertion rather than an expectation, because the next line dereferences the chosen
        // source.
        ASSERT_NE(idle.chosen(), nullptr) << c.desktop;
        EXPECT_EQ(idle.chosen()->name(), QLatin1String(c.chosen)) << c.desktop;
        EXPECT_EQ(log.lines().filter(QStringLiteral("never counts as away")).size(), 0)
            << c.desktop;
    }
}

TEST(IdleNotices, CountFromTheSetTimeBeforeTheIdleNotice) {
    // No socket exists at this path, so no compositor can send notices of its own. The test plays
    // that part by calling idled() and resumed().
    WaylandConnection none(QStringLiteral("/nonexistent/wayland-socket"));
    ASSERT_FALSE(none.isOpen());
    // The clock given to the timeout reads this variable by reference, so adding to it moves the
    // time on without any waiting.
    double now = 1000;
    class Timeout : public IdleTimeout {
    public:
        using IdleTimeout::IdleTimeout;
        bool answers() const override { return true; }
        QString name() const override { return QStringLiteral("test"); }
    } idle(none, [&now] { return now; });

    EXPECT_EQ(idle.secondsSinceLastInput(), 0.0);
    // Idle for the set time: the notice comes, and the time counts from the last input.
    idle.idled();
    // The notice arrives at 1000, when the user has already been still for the set time. The last
    // input therefore counts as 1000 minus kTimeoutSeconds, and 120 seconds later the answer has
    // grown by exactly 120.
    EXPECT_DOUBLE_EQ(idle.secondsSinceLastInput(), IdleTimeout::kTimeoutSeconds);
    now += 120;
    EXPECT_DOUBLE_EQ(idle.secondsSinceLastInput(), 120 + IdleTimeout::kTimeoutSeconds);
    idle.resumed();
    EXPECT_EQ(idle.secondsSinceLastInput(), 0.0);
}

// A desktop's idle service on a private bus, answering as it is told.
class IdleService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    qulonglong idleMs = 0;
public slots:
    // Q_SCRIPTABLE is what puts the slot on the bus: the object is registered with
    // ExportScriptableSlots, which leaves plain slots out.
    Q_SCRIPTABLE qulonglong GetIdletime() { return idleMs; }
};

class ScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // A uint here and a qulonglong above give the two replies different D-Bus types, so each
    // client has to read its own width.
    uint idleMs = 0;
public slots:
    Q_SCRIPTABLE uint GetSessionIdleTime() { return idleMs; }
};

TEST(IdleServices, MutterAndTheScreenSaverAnswerInMilliseconds) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    QDBusConnection program = bus.connect(QStringLiteral("program"));

    MutterIdleMonitor mutter(program);
    ScreenSaverIdleTime saver(program);
    // Neither service is on the bus yet. The same two objects are asked again below once the names
    // are taken, so an early "no" must not stick.
    EXPECT_FALSE(mutter.answers());
    EXPECT_FALSE(saver.answers());
    EXPECT_EQ(mutter.secondsSinceLastInput(), 0.0);

    IdleService monitor;
    monitor.idleMs = 93500;
    // The object goes up before the name is claimed, so whoever sees the name finds the object
    // already there.
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                       &monitor, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.gnome.Mutter.IdleMonitor")));
    ScreenSaverService screenSaver;
    screenSaver.idleMs = 4000;
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    // The services answer from this thread's loop while the program waits on its own
    // connection: run them on a thread of their own.
    QThread thread;
    // The idle times are set before this point, while the services still belong to the test's
    // thread. Calls from the bus are then delivered in the thread the objects live in.
    monitor.moveToThread(&thread);
    screenSaver.moveToThread(&thread);
    thread.start();
    EXPECT_TRUE(mutter.answers());
    // 93500 ms must come back as 93.5 s, fraction included, so the division cannot be done in
    // whole numbers.
    EXPECT_DOUBLE_EQ(mutter.secondsSinceLastInput(), 93.5);
    EXPECT_TRUE(saver.answers());
    EXPECT_DOUBLE_EQ(saver.secondsSinceLastInput(), 4.0);
    // The thread has to end before this scope does: destroying a QThread that still runs aborts
    // the process, and the services it runs are locals too.
    thread.quit();
    thread.wait();
}

} // namespace

#include "IdleSourcesTest.moc"
