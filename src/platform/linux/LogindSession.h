#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct LogindSessionOptions {
    // The process whose session is watched; 0: this one.
    qint64 pid = 0;
    // Asked for when logind knows no session of the process. None: $XDG_SESSION_ID;
    // empty: no identifier.
    std::optional<QString> sessionID;
};

// This process's login session as logind keeps it, and whether it is the active session of
// its seat: switching to another user's session makes it inactive, switching back active
// again. Without logind (no system bus, no service, no session) it simply stays active.
class LogindSession : public QObject {
    Q_OBJECT
public:
    enum class State { looking, watching, unavailable };

    explicit LogindSession(QDBusConnection systemBus, LogindSessionOptions options = {},
                           QObject* parent = nullptr);

    bool isActive() const { return m_active; }
    State state() const { return m_state; }
    // The session's object path; empty until it is found, and for good without one.
    QString sessionPath() const { return m_path; }

    static constexpr int kCallTimeoutMs = 10000;

signals:
    void activeChanged(bool active);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    // Asks logind for the session by each question in turn, until one is answered.
    void findSession(QList<QDBusMessage> questions);
    void watch(const QString& path);
    void readActive();
    void setActive(bool active);

    QDBusConnection m_bus;
    State m_state = State::looking;
    QString m_path;
    bool m_active = true;
};
