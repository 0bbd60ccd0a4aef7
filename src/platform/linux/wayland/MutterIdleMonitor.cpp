/*
 * Asks Mutter for the idle time with a blocking D-Bus call whenever it is needed, keeping no state
 * between calls.
 */
#include "platform/linux/wayland/MutterIdleMonitor.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace {
// Bounds how long a silent service can hold up the caller.
constexpr int kCallTimeoutMs = 500;
} // namespace

MutterIdleMonitor::MutterIdleMonitor(QDBusConnection bus) : m_bus(std::move(bus)) {}

std::optional<double> MutterIdleMonitor::ask() const {
    if (!m_bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"),
        QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    const QDBusReply<qulonglong> reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    // Milliseconds to seconds: 1500 becomes 1.5.
    return double(reply.value()) / 1000.0;
}

bool MutterIdleMonitor::answers() const {
    return ask().has_value();
}

// A failed call reads as 0, as if the user had just been active.
double MutterIdleMonitor::secondsSinceLastInput() const {
    return ask().value_or(0.0);
}
