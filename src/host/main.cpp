// brisko-native-host: the native-messaging host of Brisko's browser extension.
//
// The browser starts it for our extension, with the extension's origin as its argument,
// and talks to it over stdin and stdout; the relay does the rest. Nothing but frames
// ever goes to stdout: notes go to stderr, which lands in the browser's log.

#include "platform/linux/bridge/BrowserProcesses.h"
#include "platform/linux/bridge/NativeHostRelay.h"
#include "platform/linux/bridge/protocol/BridgeProtocol.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// The browser that started us, from its program file.
std::optional<QString> parentBrowser() {
    const QByteArray link = "/proc/" + QByteArray::number(qint64(getppid())) + "/exe";
    char target[4096];
    const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0)
        return std::nullopt;
    return bundleIDForExecutable(QFile::decodeName(QByteArray(target, n)));
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2 || std::strcmp(argv[1], bridge::kExtensionOrigin) != 0) {
        std::fprintf(stderr, "brisko-native-host: only Brisko's extension may use this host\n");
        return 2;
    }
    const auto browser = parentBrowser();
    if (!browser) {
        std::fprintf(stderr, "brisko-native-host: not started by a browser Brisko knows\n");
        return 3;
    }
    return NativeHostRelay(*browser, STDIN_FILENO, STDOUT_FILENO).run();
}
