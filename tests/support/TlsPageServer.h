/*
 * Answers HTTPS requests on the loopback address from a worker thread. A constructor that has its
 * certificate and key ends in start(), which moves the object to that thread and blocks until
 * listen() has run there, so port() and url() can be used as soon as construction is over. From
 * then on a connection passes through take() to answer(), which gathers the request, picks a page
 * by host and path, and closes.
 */
#pragma once

// A few pages over TLS on a thread of its own, so that a browser the test started (its
// resolver mapping every host to us) gets them while the test's thread waits: a YouTube Short,
// the trending feed and a calm article. Its certificate is made by openssl for the test, or
// handed in.

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QThread>

#include <memory>
#include <utility>

// Must stay without a parent: moveToThread() refuses an object that has one.
class TlsPageServer : public QObject {
    Q_OBJECT
public:
    // Makes the certificate in `folder` and starts serving; port() is 0 when it could not.
    explicit TlsPageServer(const QString& folder) {
        QProcess openssl;
        openssl.start(QStandardPaths::findExecutable(QStringLiteral("openssl")),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                       QStringLiteral("-out"), folder + QStringLiteral("/cert.pem"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=www.youtube.com"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:www.youtube.com,DNS:example.org")});
        // A missing openssl ends here too: nothing starts, and waitForFinished() returns false.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile cert(folder + QStringLiteral("/cert.pem"));
        QFile key(folder + QStringLiteral("/key.pem"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return;
        m_certificate = QSslCertificate(cert.readAll());
        // The algorithm has to match the rsa:2048 asked for above; a key of another kind would
        // load as null.
        m_key = QSslKey(key.readAll(), QSsl::Rsa);
        start();
    }
    // Serves with the certificate given (one signed by an authority the browser trusts).
    TlsPageServer(QSslCertificate certificate, QSslKey key)
        : m_certificate(std::move(certificate)), m_key(std::move(key)) {
        start();
    }
    ~TlsPageServer() override {
        QMetaObject::invokeMethod(
            this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    QString url(const char* host, const char* path) const {
        return QStringLiteral("https://%1:%2%3")
            .arg(QLatin1String(host))
            .arg(m_port)
            .arg(QLatin1String(path));
    }

private:
    void start() {
        // Called while the object still belongs to the calling thread, the only one that may push
        // it to another.
        moveToThread(&m_thread);
        m_thread.start();
        // Waits for listen() to return on the worker thread and stores its result in m_port; a
        // plain queued call would let port() be read too early.
        QMetaObject::invokeMethod(this, &TlsPageServer::listen, Qt::BlockingQueuedConnection,
                                  &m_port);
    }

private slots:
    quint16 listen() {
        // Created here, not in a constructor, so that the server and its sockets belong to the
        // thread whose event loop drives them.
        m_server = new QSslServer;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        // The browser is not asked for a certificate of its own.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server->setSslConfiguration(config);
        connect(m_server, &QSslServer::pendingConnectionAvailable, this, &TlsPageServer::take);
        // Port 0 lets the system choose a free one, which serverPort() then tells; a returned 0
        // means that listening failed.
        return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
    }
    void take() {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came before readyRead was connected raise no new signal, so they are
            // handled at once.
            if (socket->bytesAvailable() > 0)
                answer(socket);
        }
    }

private:
    static void answer(QTcpSocket* socket) {
        // A request may come in pieces, "GET /sho" and then the rest: the part so far is kept on
        // the socket until the blank line that ends the headers.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /shorts/abc HTTP/1.1" gives "/shorts/abc"; a line without a space gives an empty
        // path.
        const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
        QByteArray host;
        // "Host: example.org:40123" gives "example.org:40123". The port stays in, which is why the
        // hosts below are compared by their beginning.
        for (const QByteArray& header : request.split('\n')) {
            if (header.toLower().startsWith("host:"))
                host = header.mid(5).trimmed();
        }
        QByteArray title;
        if (host.startsWith("www.youtube.com") && path.startsWith("/shorts"))
            title = "Shorts";
        else if (host.startsWith("www.youtube.com") && path == "/feed/trending")
            title = "Trending";
        else if (host.startsWith("example.org"))
            title = "Article";
        const QByteArray status = title.isEmpty() ? "404 Not Found" : "200 OK";
        const QByteArray body = "<!DOCTYPE html><html><head><title>" + title +
                                "</title></head><body style=\"background:#2e7d32\"><h1>" + title +
                                "</h1></body></html>";
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->setProperty("request", QByteArray());
        // Closes only after the bytes still waiting are written; the disconnected signal then
        // frees the socket.
        socket->disconnectFromHost();
    }

    QThread m_thread;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSslServer* m_server = nullptr;
    quint16 m_port = 0;
};
