#include "app/SingleInstance.h"

#include "platform/linux/BridgeProtocol.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include <unistd.h>

namespace {
constexpr int kMaxMessage = 64;

bool peerIsSameUser(QLocalSocket* socket) {
    const auto peer = bridge::peerCredentials(static_cast<int>(socket->socketDescriptor()));
    return peer && peer->uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder() { return bridge::privateFolder(); }

SingleInstance::Role SingleInstance::claim() {
    if (!bridge::ensurePrivateFolder(m_folder)) {
        qWarning("brisko: cannot use the private folder %s", qPrintable(m_folder));
        return Role::Failed;
    }
    const QString socketPath = m_folder + QStringLiteral("/instance");
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        QLocalServer::removeServer(socketPath);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        if (!m_server->listen(socketPath)) {
            qWarning("brisko: cannot listen on %s: %s", qPrintable(socketPath),
                     qPrintable(m_server->errorString()));
            // Still the only instance; a reopen just won't reach us.
        }
        return Role::Primary;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(1000))
        return Role::Failed;
    socket.write(reopenMessage());
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return Role::Secondary;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            if (guard->bytesAvailable() > kMaxMessage) {
                guard->abort();
                return;
            }
            if (!guard->canReadLine())
                return;
            const QByteArray line = guard->readLine(kMaxMessage);
            guard->disconnectFromServer();
            if (line == reopenMessage())
                emit reopenRequested();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}
