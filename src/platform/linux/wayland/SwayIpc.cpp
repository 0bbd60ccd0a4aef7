/*
 * Talks to sway over its Unix socket in i3-ipc frames. request() opens a socket of its own, sends
 * one message and waits for the JSON answer until a deadline. command() keeps one socket open
 * between calls and does not wait; dropAnswers() clears the replies before the next command. Both
 * share the framing and the non-blocking socket from connectSocket().
 */
#include "platform/linux/wayland/SwayIpc.h"

#include <QFile>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Six magic bytes, then four for the length and four for the type: 14 in all.
constexpr int kHeaderSize = sizeof kMagic + 8;

// Length and type go out in the machine's own byte order, as i3-ipc wants. The length counts the
// payload alone, so a 4 byte payload makes an 18 byte message.
QByteArray message(SwayIpc::Type type, const QByteArray& payload) {
    QByteArray bytes(kMagic, sizeof kMagic);
    const quint32 length = quint32(payload.size());
    const quint32 kind = quint32(type);
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&kind), 4);
    return bytes + payload;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
        // process.
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                // A full socket buffer gets up to 100 ms to drain at each wait.
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 100) <= 0)
                    return false;
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

// Reads exactly `size` bytes before the deadline.
bool readExactly(int fd, char* into, qsizetype size,
                 std::chrono::steady_clock::time_point deadline) {
    qsizetype done = 0;
    while (done < size) {
        // Worked out afresh on each pass, so signals and partial reads cannot stretch the
        // deadline. Less than a millisecond left rounds down to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, into + done, size_t(size - done), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the peer closed before the full size had come.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

SwayIpc::SwayIpc(QString socketPath) : m_path(std::move(socketPath)) {}

SwayIpc::~SwayIpc() {
    if (m_commands >= 0)
        ::close(m_commands);
}

int SwayIpc::connectSocket() const {
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    // The path must leave room for the terminating zero that the cleared address provides; a path
    // that fills sun_path is refused, not cut.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QJsonDocument> SwayIpc::request(Type type, const QByteArray& payload,
                                              int timeoutMs) const {
    const int fd = connectSocket();
    if (fd < 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<QJsonDocument> answer;
    char header[kHeaderSize];
    // The header is read first, because it tells how long the body is.
    if (writeAll(fd, message(type, payload)) && readExactly(fd, header, kHeaderSize, deadline) &&
        std::memcmp(header, kMagic, sizeof kMagic) == 0) {
        quint32 length = 0;
        std::memcpy(&length, header + sizeof kMagic, 4);
        // A tree of a busy desktop is a few hundred kilobytes; anything far beyond is no answer.
        if (length <= 64u * 1024 * 1024) {
            QByteArray body(qsizetype(length), Qt::Uninitialized);
            if (readExactly(fd, body.data(), body.size(), deadline)) {
                QJsonParseError error{};
                QJsonDocument document = QJsonDocument::fromJson(body, &error);
                if (error.error == QJsonParseError::NoError)
                    answer = std::move(document);
            }
        }
    }
    ::close(fd);
    return answer;
}

// Replies are thrown away unparsed, so it does no harm to stop in the middle of one. Left unread,
// they would pile up in the socket's buffer.
void SwayIpc::dropAnswers() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(m_commands, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            continue;
        // EAGAIN means the buffer is empty and the connection still good.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // sway went away, or closed on us: the next command connects afresh.
            ::close(m_commands);
            m_commands = -1;
        }
        return;
    }
}

// True means that the command was written to the socket, not that sway carried it out.
bool SwayIpc::command(const QString& text) {
    if (m_commands >= 0)
        dropAnswers();
    if (m_commands < 0)
        m_commands = connectSocket();
    if (m_commands < 0)
        return false;
    // A failed write may have left half a message behind, which would garble the next one, so the
    // socket is given up.
    if (!writeAll(m_commands, message(Type::runCommand, text.toUtf8()))) {
        ::close(m_commands);
        m_commands = -1;
        return false;
    }
    return true;
}
