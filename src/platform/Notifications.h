#pragma once

#include <QString>

#include <functional>

enum class NotificationAuthorization { NotDetermined, Denied, Authorized, Provisional };

// The system's user notifications. Answers come back on the main thread, possibly later.
class Notifications {
public:
    virtual ~Notifications();
    virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
    virtual void authorizationStatus(std::function<void(NotificationAuthorization)> done) = 0;
    // Posts at once, with the default sound.
    virtual void post(const QString& identifier, const QString& title, const QString& body) = 0;
};
