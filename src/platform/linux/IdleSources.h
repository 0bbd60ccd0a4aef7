#pragma once

#include "platform/IdleTime.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One way a desktop tells how long its user has left the keyboard and mouse alone.
class IdleSource : public IdleTime {
public:
    // Whether the desktop answers this way at all.
    virtual bool answers() const = 0;
    // For the log: what it is.
    virtual QString name() const = 0;
};

// The first of the sources that answers, in the order given. When none does, the user is
// never away, and the log says so once.
class FirstAnsweringIdleTime : public IdleTime {
public:
    explicit FirstAnsweringIdleTime(std::vector<std::unique_ptr<IdleSource>> sources);
    ~FirstAnsweringIdleTime() override;

    double secondsSinceLastInput() const override;
    // The source the answers come from; none while none answers.
    const IdleSource* chosen() const { return m_chosen; }

private:
    void choose() const;

    std::vector<std::unique_ptr<IdleSource>> m_sources;
    mutable const IdleSource* m_chosen = nullptr;
    mutable bool m_saidNone = false;
};

// org.freedesktop.ScreenSaver's GetSessionIdleTime on the session bus, which KDE's screen
// locker answers in milliseconds (on X11 only; its Wayland side says it is not supported).
class ScreenSaverIdleTime : public IdleSource {
public:
    explicit ScreenSaverIdleTime(QDBusConnection bus);
    bool answers() const override;
    QString name() const override { return QStringLiteral("org.freedesktop.ScreenSaver"); }
    double secondsSinceLastInput() const override;

private:
    std::optional<double> ask() const;
    QDBusConnection m_bus;
};
