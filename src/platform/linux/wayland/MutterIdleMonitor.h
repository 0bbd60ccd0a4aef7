#pragma once

#include "platform/linux/IdleSources.h"

// GNOME's compositor tells the idle time itself, on the session bus
// (org.gnome.Mutter.IdleMonitor, in milliseconds).
class MutterIdleMonitor : public IdleSource {
public:
    explicit MutterIdleMonitor(QDBusConnection bus);
    bool answers() const override;
    QString name() const override { return QStringLiteral("org.gnome.Mutter.IdleMonitor"); }
    double secondsSinceLastInput() const override;

private:
    std::optional<double> ask() const;
    QDBusConnection m_bus;
};
