/*
 * Picks one idle source at construction by probing each in turn, then sends later queries straight
 * to it. The D-Bus source keeps no reading: a probe and a query each make a fresh blocking call,
 * and a failed one yields no value.
 */
#include "platform/linux/IdleSources.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>

namespace {
// A bus call for the idle time must not hold the cat's frame up for long.
constexpr int kCallTimeoutMs = 500;
} // namespace

FirstAnsweringIdleTime::FirstAnsweringIdleTime(std::vector<std::unique_ptr<IdleSource>> sources)
    : m_sources(std::move(sources)) {
    choose();
}

FirstAnsweringIdleTime::~FirstAnsweringIdleTime() = default;

void FirstAnsweringIdleTime::choose() const {
    for (const auto& source : m_sources) {
        if (source->answers()) {
            // Borrowed from m_sources, which owns the source and must keep it for as long as this
            // pointer is used.
            m_chosen = source.get();
            return;
        }
    }
    if (!m_saidNone) {
        m_saidNone = true;
        qInfo("Brisko: this desktop tells no idle time; the user never counts as away");
    }
}

double FirstAnsweringIdleTime::secondsSinceLastInput() const {
    return m_chosen ? m_chosen->secondsSinceLastInput() : 0.0;
}

ScreenSaverIdleTime::ScreenSaverIdleTime(QDBusConnection bus) : m_bus(std::move(bus)) {}

std::optional<double> ScreenSaverIdleTime::ask() const {
    if (!m_bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
    const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A timeout, a bus error or a reply of another type all end here.
    if (!reply.isValid())
        return std::nullopt;
    // Milliseconds to seconds: 1500 gives 1.5.
    return reply.value() / 1000.0;
}

bool ScreenSaverIdleTime::answers() const {
    return ask().has_value();
}

double ScreenSaverIdleTime::secondsSinceLastInput() const {
    // A call that fails after the source was chosen reads as input just now, not as time away.
    return ask().value_or(0.0);
}
