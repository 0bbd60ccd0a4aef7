#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

// sway's IPC socket ($SWAYSOCK): questions answered at once, and commands sent without
// waiting for sway's answer.
class SwayIpc {
public:
    enum class Type : quint32 { runCommand = 0, getTree = 4, getVersion = 7 };

    explicit SwayIpc(QString socketPath);
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    const QString& socketPath() const { return m_path; }
    // Asks and waits for the answer, at most `timeoutMs`; none when sway does not answer.
    std::optional<QJsonDocument> request(Type type, const QByteArray& payload = {},
                                         int timeoutMs = 300) const;
    // Sends a command on a connection kept open for them; sway's answers are read and
    // dropped as they come. False when it could not be sent.
    bool command(const QString& text);

private:
    int connectSocket() const;
    void dropAnswers();

    QString m_path;
    int m_commands = -1;
};
