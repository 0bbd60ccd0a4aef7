/*
 * Talks to the desktop's notification service over D-Bus without blocking the caller. Both
 * permission questions go through probe, which makes a harmless call and takes any reply but an
 * error as a yes. Posting does not depend on an earlier probe: it needs only a connected bus. Each
 * pending call has a watcher that is a child of this object, so destroying the object also ends
 * the wait.
 */
#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString appName,
                                                   QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_appName(std::move(appName)) {}

void FreedesktopNotifications::probe(std::function<void(bool answered)> done) {
    if (!m_bus.isConnected()) {
        // Still later, as callers expect from the real service.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                // The watcher is still emitting its signal here, so it must be deleted later, not
                // at once. A timeout also arrives as an error, so done runs with false then.
                finished->deleteLater();
                done(!finished->isError());
            });
}

void FreedesktopNotifications::requestAuthorization(std::function<void(bool granted)> done) {
    // The empty check belongs in this wrapper because probe calls its callback unconditionally.
    probe([done = std::move(done)](bool answered) {
        if (done)
            done(answered);
    });
}

void FreedesktopNotifications::authorizationStatus(
    std::function<void(NotificationAuthorization)> done) {
    probe([done = std::move(done)](bool answered) {
        if (done)
            done(answered ? NotificationAuthorization::Authorized
                          : NotificationAuthorization::Denied);
    });
}

void FreedesktopNotifications::post(const QString& identifier, const QString& title,
                                    const QString& body) {
    Q_UNUSED(identifier); // the service numbers its notifications itself
    if (!m_bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The sound theme's standard sound for a message that needs no answer.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Order and types must match the Notify signature, hence the explicit uint and int. The 0
    // replaces no earlier notification, the empty string means no icon, the empty list no actions,
    // and -1 leaves the display time to the service.
    call << m_appName << uint(0) << QString() << title << body << QStringList() << hints << int(-1);
    // Nobody waits for the answer; a missing service simply shows nothing.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            &QDBusPendingCallWatcher::deleteLater);
}
