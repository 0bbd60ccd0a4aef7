#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One instance per user. The first process listens on a local socket in a private
// folder of the user's runtime directory; a later one sends the fixed reopen message
// there and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` defaults to the program's private runtime folder, shared with the browser bridge.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Failed };
    // Becomes the primary instance, or tells the running one to reopen.
    Role claim();

    static QString defaultFolder();
    static QByteArray reopenMessage() { return QByteArrayLiteral("brisko-desk:reopen\n"); }

signals:
    // Another start of the program asked this one to reopen.
    void reopenRequested();

private:
    void onNewConnection();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
