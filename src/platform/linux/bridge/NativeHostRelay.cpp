/*
 * Passes messages between a browser on two descriptors and the program on a Unix socket, in one
 * thread around a poll() loop. Requests go from the program to the browser under a new id, and
 * m_pending leads each answer back to the id the program used. The browser's end decides how long
 * run() lasts, while the program may come and go: it is tried again at intervals. A generation
 * number, raised at each connect and drop, keeps answers from reaching a connection that did not
 * ask.
 */
#include "platform/linux/bridge/NativeHostRelay.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using bridge::Message;
using Clock = std::chrono::steady_clock;

namespace {

// Negative, so that neither can be mistaken for the exit statuses 0 and 1 that fromBrowser() and
// fromProgram() hand through run().
constexpr int kGoOn = -1;
constexpr int kDropProgram = -2;

void note(const char* text) {
    std::fprintf(stderr, "brisko-native-host: %s\n", text);
}

bool isSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes) {
    // The descriptor may be a pipe, where send() fails with ENOTSOCK, so the kind is looked up
    // first.
    const bool socket = isSocket(fd);
    qsizetype written = 0;
    // One call may take only a part: if 4 of 10 bytes went out, the next round sends 6 from offset
    // 4. Stopping early would leave half a frame and put the reader out of step.
    while (written < bytes.size()) {
        const char* data = bytes.constData() + written;
        const auto size = size_t(bytes.size() - written);
        // send() so that a vanished peer gives EPIPE instead of a SIGPIPE.
        const ssize_t n = socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        if (n > 0)
            written += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool sendMessage(int fd, const Message& message) {
    return writeAll(fd, bridge::encodeFrame(bridge::serializeMessage(message)));
}

} // namespace

NativeHostRelay::NativeHostRelay(QString bundleID, int browserIn, int browserOut, QString folder,
                                 QString extension)
    : m_bundleID(std::move(bundleID)), m_extension(std::move(extension)), m_in(browserIn),
      m_out(browserOut), m_folder(std::move(folder)) {}

int NativeHostRelay::run() {
    // Already due, so the first attempt is made at once.
    auto nextTry = Clock::now();
    for (;;) {
        if (m_program < 0 && Clock::now() >= nextTry) {
            connectToProgram();
            nextTry = Clock::now() + m_retryInterval;
        }
        // Without a program its entry is -1 and is left out of the count below, so its revents
        // stay 0.
        pollfd fds[2] = {{m_in, POLLIN, 0}, {m_program, POLLIN, 0}};
        int timeout = -1;
        if (m_program < 0) {
            // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and the loop
            // would spin until the time came. A time already past is negative, which poll() would
            // take as no limit, hence the 0 below.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(nextTry - Clock::now()).count();
            timeout = int(std::max<qint64>(0, left));
        }
        if (poll(fds, m_program >= 0 ? 2 : 1, timeout) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents != 0) {
            const int status = fromBrowser();
            if (status != kGoOn) {
                if (m_program >= 0)
                    ::close(m_program);
                return status;
            }
        }
        // m_program is tested again because fromBrowser() may just have dropped it, and the event
        // then belongs to a closed descriptor. Connecting happens only at the top of the loop, so
        // a descriptor still open here is the one that was polled.
        if (m_program >= 0 && fds[1].revents != 0) {
            const int status = fromProgram();
            if (status == kDropProgram) {
                dropProgram();
                // Waits a full interval from now, so a program that hangs up right after each
                // connect is not tried in a tight loop.
                nextTry = Clock::now() + m_retryInterval;
            } else if (status != kGoOn) {
                ::close(m_program);
                return status;
            }
        }
    }
}

// Gives up without a word at any step and leaves m_program at -1, which makes run() try again
// later. The member is set only once the greeting has gone out.
void NativeHostRelay::connectToProgram() {
    const QString folder = m_folder.isEmpty() ? bridge::privateFolder() : m_folder;
    // Only a folder of ours that nobody else can enter holds the real program's socket.
    if (!bridge::isPrivateFolder(folder))
        return;
    const QByteArray path = QFile::encodeName(bridge::socketPath(folder));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path completely is refused too, as the zero byte at its end needs
    // room.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const auto server = bridge::peerCredentials(fd);
    // The program learns where the browser's focus is only from changes: a fresh
    // connection hears the latest one at once.
    if (!server || server->uid != getuid() ||
        !sendMessage(fd, Message::hello(m_bundleID, qint64(getpid()), m_extension)) ||
        (m_lastFocus && !sendMessage(fd, Message::focus(*m_lastFocus)))) {
        ::close(fd);
        return;
    }
    m_program = fd;
    ++m_generation;
}

void NativeHostRelay::dropProgram() {
    ::close(m_program);
    m_program = -1;
    // A fresh reader, so that half a frame from the old connection is not joined to the first
    // bytes of the next. m_pending is kept on purpose: late answers must still be found there, or
    // fromBrowser() would refuse them and end the run.
    m_fromProgram = bridge::FrameReader(bridge::kMaxProgramFrame);
    // Answers still owed to the old connection are let go when they come.
    ++m_generation;
}

int NativeHostRelay::fromBrowser() {
    char buffer[65536];
    const ssize_t n = ::read(m_in, buffer, sizeof buffer);
    if (n == 0)
        return 0; // the browser closed the port
    if (n < 0)
        return errno == EINTR || errno == EAGAIN ? kGoOn : 1;
    m_fromBrowser.append(buffer, n);
    // One read may hold several frames or only part of one; the rest stays in the reader for the
    // next call.
    while (auto payload = m_fromBrowser.next()) {
        const auto message = bridge::parseMessage(*payload);
        if (message && message->type == Message::Type::Focus) {
            // Remembered even with no program connected, for connectToProgram() to send after its
            // greeting.
            m_lastFocus = message->focused;
            if (m_program >= 0 && !sendMessage(m_program, *message))
                dropProgram();
            continue;
        }
        if (!message || message->type != Message::Type::Answer) {
            note("refused a message from the browser");
            return 1;
        }
        const auto it = m_pending.constFind(message->id);
        if (it == m_pending.cend() || it->op != message->op) {
            note("refused an answer to nothing asked");
            return 1;
        }
        // Copied, since erasing the entry ends the iterator's validity. It is erased before the
        // generation is tested, so an answer that comes too late frees its place as well.
        const Pending pending = *it;
        m_pending.erase(it);
        if (pending.generation != m_generation || m_program < 0)
            continue;
        Message answer = *message;
        // Example: the program asks with id 7 and the browser sees it as 1. The answer comes with
        // id 1 and goes on with 7.
        answer.id = pending.programId;
        if (!sendMessage(m_program, answer))
            dropProgram();
    }
    if (m_fromBrowser.failed()) {
        note("refused an oversized message from the browser");
        return 1;
    }
    return kGoOn;
}

int NativeHostRelay::fromProgram() {
    char buffer[16384];
    const ssize_t n = ::recv(m_program, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0)
        return kDropProgram;
    if (n < 0)
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? kGoOn : kDropProgram;
    m_fromProgram.append(buffer, n);
    while (auto payload = m_fromProgram.next()) {
        const auto message = bridge::parseMessage(*payload);
        if (!message || message->type != Message::Type::Request) {
            note("refused a message from the program");
            return kDropProgram;
        }
        // Requests from dropped connections count here too until the browser answers them.
        if (m_pending.size() >= kMaxPending) {
            // The extension has stopped answering; a fresh port may bring it back.
            note("the extension does not answer");
            return 1;
        }
        // Ids are numbered by us because a new connection may use the same ids again while answers
        // to the old one are still due.
        const qint64 id = ++m_nextBrowserId;
        m_pending.insert(id, Pending{m_generation, message->id, message->op});
        Message request = *message;
        request.id = id;
        if (!sendMessage(m_out, request))
            return 1;
    }
    // An oversized frame from the program costs only that connection, while one from the browser
    // ends the run.
    return m_fromProgram.failed() ? kDropProgram : kGoOn;
}
