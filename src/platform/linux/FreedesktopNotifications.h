#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QObject>

// Desktop notifications through the org.freedesktop.Notifications service. There is no
// permission to grant: a service that answers counts as authorised, no service as
// denied, and then nothing is posted.
class FreedesktopNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString appName = QStringLiteral("Brisko"),
                                      QObject* parent = nullptr);

    void requestAuthorization(std::function<void(bool granted)> done) override;
    void authorizationStatus(std::function<void(NotificationAuthorization)> done) override;
    void post(const QString& identifier, const QString& title, const QString& body) override;

    static constexpr int kCallTimeoutMs = 5000;

private:
    // Asks the service for its name; `done` gets whether it answered, on this thread.
    void probe(std::function<void(bool answered)> done);

    QDBusConnection m_bus;
    QString m_appName;
};
