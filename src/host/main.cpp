// brisko-native-host: the native-messaging host of Brisko's browser extension.
//
// A browser starts it for our extension and talks to it over stdin and stdout; the relay
// does the rest. Chromium's family hands it the extension's origin as its one argument,
// Firefox the path of the host's description and then the extension's id. Nothing but
// frames ever goes to stdout: notes go to stderr, which lands in the browser's log.

#include "platform/linux/LinuxBrowsers.h"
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

// The extension the browser started us for, where that kind of browser puts it.
QString namedExtension(const QString& bundleID, int argc, char** argv) {
    const LinuxBrowser* browser = linuxBrowser(bundleID);
    const int at = browser && browser->hostManifest == HostManifestKind::allowedExtensions ? 2 : 1;
    return at < argc ? QString::fromUtf8(argv[at]) : QString();
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const auto browser = parentBrowser();
    if (!browser) {
        std::fprintf(stderr, "brisko-native-host: not started by a browser Brisko knows\n");
        return 3;
    }
    const QString extension = namedExtension(*browser, argc, argv);
    if (extension != bridge::ourExtension(*browser)) {
        std::fprintf(stderr, "brisko-native-host: only Brisko's extension may use this host\n");
        return 2;
    }
    return NativeHostRelay(*browser, STDIN_FILENO, STDOUT_FILENO, {}, extension).run();
}
