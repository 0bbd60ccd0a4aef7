// Notifications against a notification service of the test's own on a private bus.

#include "platform/linux/FreedesktopNotifications.h"

#include "PrivateBus.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

// Declared at file level: moc does not look into anonymous namespaces.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Keeps the parts of a Notify call that the tests compare; the replaced id, the icon and the
    // actions are dropped.
    struct Posted {
        QString appName, summary, body;
        QVariantMap hints;
        int timeout = 0;
    };
    std::vector<Posted> posted;

public slots:
    // Qt D-Bus sends the return value as the first output and the non-const references as the ones
    // after it, so the reply is name, vendor, version and spec version in that order.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    // The slot is matched by its parameter types, so the unused ones must stay for the call's
    // signature to fit.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(replacesId);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        posted.push_back({appName, summary, body, hints, timeout});
        // The id is the count after the push: 1 for the first notification, 2 for the second, and
        // so not 0, which the protocol keeps for "replaces nothing".
        return uint(posted.size());
    }
};

namespace {

// Each test gets a bus and a client connection of its own, while the service joins only when the
// test calls startServer, so that a test can also run without one.
class NotificationsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        m_client = m_bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
    }

    void startServer() {
        m_server = m_bus.connect(QStringLiteral("server"));
        // The object goes up before the name is taken, so that whoever sees the name on the bus
        // finds the object behind it.
        ASSERT_TRUE(m_server.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                            &m_fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // Members are destroyed in reverse order, so the fake and both connections are gone before the
    // bus they were made on.
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
    QDBusConnection m_server{QString()};
    FakeNotificationServer m_fake;
};

TEST_F(NotificationsFixture, AnsweringServiceIsAuthorisedAndGetsTheNotification) {
    startServer();
    FreedesktopNotifications notifications(m_client);
    std::optional<NotificationAuthorization> status;
    std::optional<bool> granted;
    // Starts true and is only and-ed afterwards, so one answer on another thread leaves it false
    // even when the other came on the main thread.
    bool onMainThread = true;
    notifications.authorizationStatus([&](NotificationAuthorization s) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        status = s;
    });
    notifications.requestAuthorization([&](bool g) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        granted = g;
    });
    EXPECT_FALSE(status.has_value()) << "answers come later, not inside the call";
    ASSERT_TRUE(waitFor([&] { return status.has_value() && granted.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::Authorized);
    EXPECT_TRUE(*granted);
    EXPECT_TRUE(onMainThread);

    notifications.post(QStringLiteral("8D3F1C9E-0000-4000-8000-000000000001"),
                       QStringLiteral("Focus session done: 25 min"),
                       QStringLiteral("Nori is proud of you. Take a real break."));
    ASSERT_TRUE(waitFor([&] { return !m_fake.posted.empty(); }));
    EXPECT_EQ(m_fake.posted.size(), 1u);
    const auto& posted = m_fake.posted.front();
    EXPECT_EQ(posted.appName, QStringLiteral("Brisko"));
    EXPECT_EQ(posted.summary, QStringLiteral("Focus session done: 25 min"));
    EXPECT_EQ(posted.body, QStringLiteral("Nori is proud of you. Take a real break."));
    EXPECT_TRUE(posted.hints.contains(QStringLiteral("sound-name")));
    // -1 leaves it to the service how long the notification stays.
    EXPECT_EQ(posted.timeout, -1);
}

TEST_F(NotificationsFixture, WithoutAServiceItIsDeniedAndNothingIsPosted) {
    FreedesktopNotifications notifications(m_client);
    std::optional<NotificationAuthorization> status;
    std::optional<bool> granted;
    notifications.authorizationStatus([&](NotificationAuthorization s) { status = s; });
    notifications.requestAuthorization([&](bool g) { granted = g; });
    ASSERT_TRUE(waitFor([&] { return status.has_value() && granted.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::Denied);
    EXPECT_FALSE(*granted);

    notifications.post(QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("body"));
    // The service turns up afterwards: the earlier post did not wait for it.
    startServer();
    // There is no event to wait for when nothing should come, so a late delivery gets 200 ms to
    // reach the fake before the test looks.
    QTest::qWait(200);
    EXPECT_TRUE(m_fake.posted.empty());
}

TEST(FreedesktopNotifications, WithoutABusItIsDeniedLaterOnTheMainThread) {
    const QString name = QStringLiteral("notifications-nowhere");
    // No socket is there, so this gives an unconnected connection and the test needs no
    // dbus-daemon.
    QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
    {
        // The inner block ends this object's life before its connection's name is dropped below.
        FreedesktopNotifications notifications(nowhere);
        std::optional<NotificationAuthorization> status;
        notifications.authorizationStatus([&](NotificationAuthorization s) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            status = s;
        });
        EXPECT_FALSE(status.has_value());
        ASSERT_TRUE(waitFor([&] { return status.has_value(); }, 2000));
        EXPECT_EQ(*status, NotificationAuthorization::Denied);
        notifications.post(QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("body"));
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace

#include "FreedesktopNotificationsTest.moc"
