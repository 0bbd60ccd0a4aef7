#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QtGlobal>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kMaxMessage = 64;

bool peerIsSameUser(QLocalSocket* socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/brisko-desk-") + QString::number(getuid());
    return runtime + QStringLiteral("/brisko-desk");
}

bool SingleInstance::ensurePrivateFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        // The parent may be missing too (a temp fallback).
        QDir().mkpath(QFileInfo(path).path());
        if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 0077) != 0 && chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

SingleInstance::Role SingleInstance::claim() {
    if (!ensurePrivateFolder(m_folder)) {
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
