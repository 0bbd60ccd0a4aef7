// The login session's Active property against a logind of the test's own on a private bus.

#include "platform/linux/LogindSession.h"
#include "platform/linux/x11/X11Workspace.h"

#include "LogCapture.h"
#include "PrivateBus.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// Declared at file level: moc does not look into anonymous namespaces.
class FakeLoginManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Object paths by process id. A pid that is not in here gives an empty path, which answer()
    // turns into an error.
    QHash<uint, QString> byPid;
    QHash<QString, QString> byId; // "auto" included
    // Lookups in the order they arrived, failed ones included, written as "pid 99999" or "id c7".
    QStringList asked;

public slots:
    // The slot's name and argument type are what callers see on the bus, since the object is
    // registered with ExportAllSlots; renaming it would break the lookup.
    QDBusObjectPath GetSessionByPID(uint pid) {
        asked.append(QStringLiteral("pid ") + QString::number(pid));
        return answer(byPid.value(pid));
    }
    // "auto" gets no special treatment: it is found only if a test put it into byId.
    QDBusObjectPath GetSession(const QString& id) {
        asked.append(QStringLiteral("id ") + id);
        return answer(byId.value(id));
    }

private:
    QDBusObjectPath answer(const QString& path) {
        if (path.isEmpty()) {
            // sendErrorReply() also tells Qt not to send the slot's own return value, so the empty
            // path returned below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("no such session"));
            return {};
        }
        return QDBusObjectPath(path);
    }
};

class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
public:
    bool active() const { return m_active; }
    // Changes what a property read returns but sends nothing. Tests send the announcement
    // themselves, so they can also send a wrong one, or none.
    void setActiveQuietly(bool active) { m_active = active; }

    // True from the start: a test that wants a background session has to change it before the
    // session is first read.
    bool m_active = true;
};

namespace {

const QString kOurs = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString kOther = QStringLiteral("/org/freedesktop/login1/session/_33");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// A logind with two sessions, ours and another user's.
class LogindFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() keeps the test body from running at all. Logind is not started here,
        // so a test can first arrange its sessions or do without logind.
        if (!m_bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        m_client = m_bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
        // Makes this test's own process a member of kOurs, so a lookup by its pid ends there.
        manager.byPid.insert(uint(QCoreApplication::applicationPid()), kOurs);
    }

    void startLogind() {
        // Logind gets a connection apart from the client's, so its signals have a sender of their
        // own that can be told from an impostor's.
        m_logind = m_bus.connect(QStringLiteral("logind"));
        ASSERT_TRUE(m_logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_logind.registerObject(kOurs, &ours, QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_logind.registerObject(kOther, &other, QDBusConnection::ExportAllProperties));
        // The name is claimed last: whoever sees the service appear finds its objects already in
        // place.
        ASSERT_TRUE(m_logind.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    // What logind sends when a session's Active flips.
    static void announce(QDBusConnection& from, const QString& path, const QString& interface,
                         const QVariantMap& changed, const QStringList& invalidated = {}) {
        QDBusMessage signal =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The order is that of PropertiesChanged: interface, changed values, then the names of
        // properties whose new value is not included.
        signal << interface << changed << invalidated;
        // send() only queues the message, so tests must wait for its effect.
        ASSERT_TRUE(from.send(signal));
    }
    void switchOurs(bool active) {
        // The property changes before the signal goes out, so a watcher that reads it back gets
        // the value just announced.
        ours.setActiveQuietly(active);
        announce(m_logind, kOurs, kSessionInterface, {{QStringLiteral("Active"), active}});
    }
    void switchOther(bool active) {
        other.setActiveQuietly(active);
        announce(m_logind, kOther, kSessionInterface, {{QStringLiteral("Active"), active}});
    }

    std::unique_ptr<LogindSession> watch(LogindSessionOptions options = {}) {
        // An identifier left unset becomes an empty one, so the lookup goes by process id and then
        // "auto" unless the test names a session.
        if (!options.sessionID)
            options.sessionID = QString();
        auto session = std::make_unique<LogindSession>(m_client, options);
        // The lookup is answered through the event loop, so a new session can still be looking.
        // Signals emitted during this wait are gone before the caller can attach a spy.
        const bool settled =
            waitFor([&] { return session->state() != LogindSession::State::looking; });
        EXPECT_TRUE(settled);
        return session;
    }

    // A signal that does arrive, sent after the ones under test, shows they had their chance.
    void flush(LogindSession& session, QSignalSpy& spy) {
        const qsizetype before = spy.count();
        // The first switch must go against the present flag, because announcing the same value
        // again emits nothing and the wait would run out.
        const bool was = session.isActive();
        switchOurs(!was);
        ASSERT_TRUE(waitFor([&] { return spy.count() > before; }));
        // Switching back leaves the flag as flush() found it.
        switchOurs(was);
        ASSERT_TRUE(waitFor([&] { return spy.count() > before + 1; }));
        spy.removeLast();
        spy.removeLast();
    }

    // Declared first and so destroyed last, after the connections and the fake objects that use
    // it.
    PrivateBus m_bus;
    // QDBusConnection has no default constructor, so both start as unconnected handles. m_logind
    // stays one in tests that never call startLogind().
    QDBusConnection m_client{QString()};
    QDBusConnection m_logind{QString()};
    FakeLoginManager manager;
    FakeLoginSession ours;
    FakeLoginSession other;
};

TEST_F(LogindFixture, FollowsTheActiveFlagOfItsOwnSession) {
    startLogind();
    const auto session = watch();
    EXPECT_EQ(session->state(), LogindSession::State::watching);
    EXPECT_EQ(session->sessionPath(), kOurs);
    EXPECT_TRUE(session->isActive());
    QSignalSpy changed(session.get(), &LogindSession::activeChanged);

    // Another user's session coming and going is none of ours.
    switchOther(true);
    switchOurs(false);
    ASSERT_TRUE(waitFor([&] { return changed.count() >= 1; }));
    EXPECT_FALSE(session->isActive());
    switchOther(false);
    switchOurs(false); // said again: no change
    switchOurs(true);
    ASSERT_TRUE(waitFor([&] { return changed.count() >= 2; }));
    // The wait above ends at the second signal; this gives a surplus third one time to arrive
    // before the exact count.
    QTest::qWait(100);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_TRUE(changed.at(1).at(0).toBool());
    EXPECT_TRUE(session->isActive());
}

TEST_F(LogindFixture, StartsInactiveWhenItsSessionIsInTheBackground) {
    // Set before logind starts, so the very first read finds the session inactive.
    ours.setActiveQuietly(false);
    startLogind();
    // Built directly and not through watch(), which returns only once the session has settled: the
    // spy has to be attached before the first answer is handled.
    auto session =
        std::make_unique<LogindSession>(m_client, LogindSessionOptions{.sessionID = QString()});
    QSignalSpy changed(session.get(), &LogindSession::activeChanged);
    ASSERT_TRUE(waitFor([&] { return session->state() == LogindSession::State::watching; }));
    EXPECT_FALSE(session->isActive());
    // A session counts as active until logind says otherwise, so a first reading of false is
    // itself one change.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
}

TEST_F(LogindFixture, FindsItsSessionByProcessThenByIdentifierThenLogindsPick) {
    const QString byId = QStringLiteral("/org/freedesktop/login1/session/c7");
    const QString picked = QStringLiteral("/org/freedesktop/login1/session/_34");
    const struct {
        const char* scenario;
        // 0 means the current process: the first case expects kOurs, which is registered under
        // that pid alone.
        qint64 pid;
        QString sessionID;
        bool autoKnown;
        QString expected; // empty: no session
        // Left empty where the calls are not compared, as in the first case, whose pid differs
        // from run to run.
        QStringList asked;
    } cases[] = {
        {.scenario = "the process's own session",
         .pid = 0,
         .sessionID = QStringLiteral("c7"),
         .autoKnown = true,
         .expected = kOurs,
         .asked = {}},
        {.scenario = "a process outside any session, started for one",
         .pid = 99999,
         .sessionID = QStringLiteral("c7"),
         .autoKnown = true,
         .expected = byId,
         .asked = {QStringLiteral("pid 99999"), QStringLiteral("id c7")}},
        {.scenario = "an identifier logind does not know",
         .pid = 99999,
         .sessionID = QStringLiteral("c9"),
         .autoKnown = true,
         .expected = picked,
         .asked = {QStringLiteral("pid 99999"), QStringLiteral("id c9"),
                   QStringLiteral("id auto")}},
        {.scenario = "no identifier at all",
         .pid = 99999,
         .sessionID = QString(),
         .autoKnown = true,
         .expected = picked,
         .asked = {QStringLiteral("pid 99999"), QStringLiteral("id auto")}},
        {.scenario = "no session anywhere",
         .pid = 99999,
         .sessionID = QString(),
         .autoKnown = false,
         .expected = QString(),
         .asked = {QStringLiteral("pid 99999"), QStringLiteral("id auto")}},
    };
    manager.byId.insert(QStringLiteral("c7"), byId);
    startLogind();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // One fake serves all the cases, so its record and its "auto" entry are set anew for each.
        manager.asked.clear();
        if (c.autoKnown)
            manager.byId.insert(QStringLiteral("auto"), picked);
        else
            manager.byId.remove(QStringLiteral("auto"));
        // For "c9", pid 99999 is unknown, then the identifier is unknown, and "auto" gives
        // session/_34: three questions in that order. With "c7" the second one succeeds and "auto"
        // is never asked.
        const auto session = watch({.pid = c.pid, .sessionID = c.sessionID});
        EXPECT_EQ(session->sessionPath(), c.expected);
        // startLogind() puts no object at the c7 and _34 paths, so a session there must count as
        // watched even though its flag can't be read.
        EXPECT_EQ(session->state(), c.expected.isEmpty() ? LogindSession::State::unavailable
                                                         : LogindSession::State::watching);
        if (!c.asked.isEmpty()) {
            EXPECT_EQ(manager.asked, c.asked);
        }
    }
}

TEST_F(LogindFixture, OnlyLogindsWordOnTheActiveFlagCounts) {
    startLogind();
    const auto session = watch();
    QSignalSpy changed(session.get(), &LogindSession::activeChanged);
    QDBusConnection impostor = m_bus.connect(QStringLiteral("impostor"));
    const QVariantMap inactive{{QStringLiteral("Active"), false}};

    // Right path, interface and value; only the sender is wrong. The next three come from logind
    // itself but have another interface, a string in place of a bool, and another property.
    announce(impostor, kOurs, kSessionInterface, inactive);
    announce(m_logind, kOurs, QStringLiteral("org.freedesktop.login1.User"), inactive);
    announce(m_logind, kOurs, kSessionInterface,
             {{QStringLiteral("Active"), QStringLiteral("no")}});
    announce(m_logind, kOurs, kSessionInterface, {{QStringLiteral("IdleHint"), true}});
    flush(*session, changed);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(session->isActive());

    // A flag announced only as changed is read anew.
    ours.setActiveQuietly(false);
    // The changed map is empty and Active is only named as invalidated, so the new value can come
    // from nothing but a read of the property, which was set just before.
    announce(m_logind, kOurs, kSessionInterface, {}, {QStringLiteral("Active")});
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
    EXPECT_FALSE(session->isActive());
}

TEST_F(LogindFixture, WithoutLogindItStaysActiveAndSaysLittle) {
    // Covers both blocks below, so the limit of one line at the end is for the two together.
    LogCapture log;
    {
        // A bus without logind.
        const auto session = watch();
        QSignalSpy changed(session.get(), &LogindSession::activeChanged);
        EXPECT_EQ(session->state(), LogindSession::State::unavailable);
        EXPECT_TRUE(session->isActive());
        EXPECT_TRUE(session->sessionPath().isEmpty());
        QTest::qWait(100);
        EXPECT_EQ(changed.count(), 0);
    }
    {
        // No system bus at all.
        const QString name = QStringLiteral("logind-nowhere");
        QDBusConnection nowhere =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
        LogindSession session(nowhere, {.sessionID = QStringLiteral("c7")});
        // Checked without waiting: with no connection the state must be settled by the time the
        // constructor returns.
        EXPECT_EQ(session.state(), LogindSession::State::unavailable);
        EXPECT_TRUE(session.isActive());
        QTest::qWait(100);
        // Qt keeps a named connection in its own list until it is told to drop it.
        QDBusConnection::disconnectFromBus(name);
    }
    EXPECT_LE(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
}

// The cat stops drawing while the user is in another session, as while the screen saver runs;
// it draws again only once both are over.
TEST_F(LogindFixture, SessionSwitchesPauseDrawingAsTheScreenSaverDoes) {
    startLogind();
    QDBusConnection saver = m_bus.connect(QStringLiteral("saver"));
    X11WorkspaceOptions o;
    o.displayName = ":4242424"; // no such display
    o.useBuses = true;
    // One connection plays both buses, so logind's signals and the screen saver's reach the
    // workspace through the same private bus.
    o.systemBus = m_client;
    o.sessionBus = m_client;
    o.loginSession.sessionID = QString();
    X11Workspace workspace(o);
    QSignalSpy slept(&workspace, &Workspace::screensDidSleep);
    QSignalSpy awake(&workspace, &Workspace::screensDidWake);
    const auto saverActive = [&](bool active) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        // The saver connection claims no service name, so the workspace has to accept this signal
        // from a plain sender.
        signal << active;
        ASSERT_TRUE(saver.send(signal));
    };
    // The workspace may still be looking for its session: it reads the flag once it has
    // found it, so this first switch is seen either way, and the ones after it as signals.
    switchOurs(false);
    ASSERT_TRUE(waitFor([&] { return slept.count() == 1; }));
    switchOurs(true);
    ASSERT_TRUE(waitFor([&] { return awake.count() == 1; }));

    // Away to another session while the screen saver runs; back while it still does.
    saverActive(true);
    ASSERT_TRUE(waitFor([&] { return slept.count() == 2; }));
    // Drawing is already paused by the screen saver, so leaving adds no second sleep, and coming
    // back must not wake it.
    switchOurs(false);
    switchOurs(true);
    // Nothing is expected to happen, so there is no condition to wait for, only time in which a
    // wrong wake could show up.
    QTest::qWait(200);
    EXPECT_EQ(awake.count(), 1) << "still locked";
    saverActive(false);
    // The session is active again by now, so the end of the screen saver is enough to wake.
    ASSERT_TRUE(waitFor([&] { return awake.count() == 2; }));

    // And the other way round: the screen saver ends while the user is still away.
    switchOurs(false);
    ASSERT_TRUE(waitFor([&] { return slept.count() == 3; }));
    // The saver comes and goes entirely while the user is away: slept stays at 3 and awake at 2
    // until the session returns.
    saverActive(true);
    saverActive(false);
    QTest::qWait(200);
    EXPECT_EQ(awake.count(), 2) << "still in the other session";
    switchOurs(true);
    ASSERT_TRUE(waitFor([&] { return awake.count() == 3; }));
    QTest::qWait(100);
    // Three pauses and three wakes in total. A surplus signal from the times when both causes
    // overlapped would show here.
    EXPECT_EQ(slept.count(), 3);
    EXPECT_EQ(awake.count(), 3);
}

} // namespace

#include "LogindSessionTest.moc"
