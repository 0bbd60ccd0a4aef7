/*
 * Finds the logind session that stands for this program and follows whether it is active, through
 * asynchronous calls on the system bus. The constructor lines up the ways to ask for the session,
 * findSession() tries them in turn until one yields an object path, and watch() subscribes to that
 * object before readActive() fetches the value. Reads and signals both end in setActive(), which
 * announces real changes only. Without a bus, a session or a subscription, m_state becomes
 * unavailable.
 */
#include "platform/linux/LogindSession.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMetaType>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActive = QStringLiteral("Active");

// The argument's C++ type decides its D-Bus type, so a process id must come in as uint to match
// logind's signature.
QDBusMessage managerCall(const QString& method, const QVariant& argument) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    call << argument;
    return call;
}

// A bus variant carries its value one level down.
QVariant unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// Strict about the type: toBool() alone would turn the number 1 or the text "yes" into true.
// Anything but a real bool gives nullopt, and callers then leave m_active as it was.
std::optional<bool> asBool(const QVariant& value) {
    const QVariant v = unwrapped(value);
    if (v.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return v.toBool();
}
} // namespace

LogindSession::LogindSession(QDBusConnection systemBus, LogindSessionOptions options,
                             QObject* parent)
    : QObject(parent), m_bus(std::move(systemBus)) {
    if (!m_bus.isConnected()) {
        m_state = State::unavailable;
        return;
    }
    // A pid of 0 means this process. A sessionID that is set wins over the environment even when
    // it is empty, and an empty id drops the middle question, leaving two instead of three.
    const qint64 pid = options.pid != 0 ? options.pid : QCoreApplication::applicationPid();
    const QString id =
        options.sessionID ? *options.sessionID : qEnvironmentVariable("XDG_SESSION_ID");
    // A program started outside the session (by a user service, say) has no session of its
    // own; the one it was started for, or logind's pick for the user, stands in.
    QList<QDBusMessage> questions{managerCall(QStringLiteral("GetSessionByPID"), uint(pid))};
    if (!id.isEmpty())
        questions.append(managerCall(QStringLiteral("GetSession"), id));
    questions.append(managerCall(QStringLiteral("GetSession"), QStringLiteral("auto")));
    findSession(std::move(questions));
}

void LogindSession::findSession(QList<QDBusMessage> questions) {
    // The constructor passes at least two questions, so an empty list means that each one has
    // failed.
    if (questions.isEmpty()) {
        m_state = State::unavailable;
        return;
    }
    const QDBusMessage question = questions.takeFirst();
    // Watcher and handler are both tied to this object, so a reply that comes after its
    // destruction is dropped.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, questions = std::move(questions)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                const QList<QVariant> arguments = reply.arguments();
                // An error, a timeout or a reply of another shape falls through to the next
                // question.
                if (reply.type() == QDBusMessage::ReplyMessage && arguments.size() == 1 &&
                    arguments.front().metaType() == QMetaType::fromType<QDBusObjectPath>()) {
                    const QString path = arguments.front().value<QDBusObjectPath>().path();
                    if (!path.isEmpty() && path != QLatin1String("/")) {
                        watch(path);
                        return;
                    }
                }
                findSession(std::move(questions));
            });
}

void LogindSession::watch(const QString& path) {
    m_path = path;
    // Only logind itself can own its name on the system bus, so the signal is trusted
    // because of where it comes from.
    const bool connected =
        m_bus.connect(kService, m_path, kProperties, QStringLiteral("PropertiesChanged"),
                      {kSession}, QStringLiteral("sa{sv}as"), this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    if (!connected) {
        m_state = State::unavailable;
        return;
    }
    // Read after subscribing, so that no switch falls in between.
    readActive();
}

void LogindSession::readActive() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, m_path, kProperties, QStringLiteral("Get"));
    call << kSession << kActive;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                    if (const std::optional<bool> active = asBool(reply.arguments().front()))
                        setActive(*active);
                }
                // Reached after a failed read too: the subscription stands, so a later signal can
                // still bring the value.
                if (m_state == State::looking)
                    m_state = State::watching;
            });
}

void LogindSession::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
    if (interface != kSession)
        return;
    // The signal either carries the new value or merely names the property as invalidated, and
    // then the value has to be fetched.
    if (const auto it = changed.constFind(kActive); it != changed.constEnd()) {
        if (const std::optional<bool> active = asBool(*it))
            setActive(*active);
    } else if (invalidated.contains(kActive)) {
        readActive();
    }
}

void LogindSession::setActive(bool active) {
    // The first read and a signal can report the same value; the second report emits nothing.
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged(active);
}
