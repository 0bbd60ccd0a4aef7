/*
 * Carries a Unix signal into Qt: the handler writes its number as one byte into a socket pair, and
 * a notifier on the other end emits received() from the event loop. The pair is global because a
 * plain handler has no object to reach.
 */
#include "app/UnixSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};

// May interrupt code anywhere, so it makes only an async-signal-safe call and puts errno back for
// the interrupted code.
void onSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    const int saved = errno;
    [[maybe_unused]] auto n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}
} // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        qWarning("brisko: no socket pair for signals");
        return;
    }
    // Non-blocking, so a full socket cannot hang the handler and the read loop below ends once it
    // is drained.
    fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    fcntl(g_fds[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_fds[1], &byte, 1) == 1)
            emit received(byte);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

UnixSignals::~UnixSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}
