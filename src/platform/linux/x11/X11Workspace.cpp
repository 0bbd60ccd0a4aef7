#include "platform/linux/x11/X11Workspace.h"

#include "platform/linux/BrowserLaunchers.h"
#include "platform/linux/bridge/BrowserProcesses.h"
#include "platform/linux/x11/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace {

std::optional<QString> readExecutable(const QString& procRoot, qint64 pid) {
    const QByteArray link = QFile::encodeName(procRoot + QLatin1Char('/') + QString::number(pid) +
                                              QStringLiteral("/exe"));
    char target[4096];
    const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0)
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, n));
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

X11Workspace::X11Workspace(X11WorkspaceOptions options, QObject* parent)
    : Workspace(parent), m_options(std::move(options)),
      m_x(std::make_unique<X11Connection>(m_options.displayName)) {
    if (!m_options.startProgram) {
        m_options.startProgram = startBrowserProgram;
    }
    if (!m_options.helpFolders) {
        m_options.helpFolders =
            QStringList{QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                        QStringLiteral("/help")};
    }
    if (!m_options.openWithDesktop)
        m_options.openWithDesktop = [path = m_options.searchPath](const QUrl& url) {
            return openWithDesktopOpener(url, path) || QDesktopServices::openUrl(url);
        };

    if (m_x->isOpen()) {
        m_activeAtom = m_x->atom("_NET_ACTIVE_WINDOW");
        const auto fd = m_x->call([](Display* display) {
            XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
            XFlush(display);
            return ConnectionNumber(display);
        });
        if (fd) {
            m_notifier = new QSocketNotifier(*fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &X11Workspace::drainEvents);
        }
        // Replies to our own queries can pull events into Xlib's queue without the
        // socket becoming readable again; look there before the loop sleeps.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                const auto queued = m_x->call([](Display* display) { return XQLength(display); });
                if (queued && *queued > 0)
                    drainEvents();
            });
        }
        m_lastActiveWindow = activeWindow();
    }
    connectBuses();
}

X11Workspace::~X11Workspace() {
    // The notifier watches the connection's socket: it goes before the connection.
    delete m_notifier;
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        disconnect(dispatcher, nullptr, this, nullptr);
}

void X11Workspace::connectBuses() {
    if (!m_options.useBuses)
        return;
    // Only the buses we use are opened.
    QDBusConnection system =
        m_options.systemBus ? *m_options.systemBus : QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(QStringLiteral("org.freedesktop.login1"),
                       QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
        m_session = new LogindSession(system, m_options.loginSession, this);
        connect(m_session, &LogindSession::activeChanged, this,
                &X11Workspace::onSessionActiveChanged);
    }
    QDBusConnection session =
        m_options.sessionBus ? *m_options.sessionBus : QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Screen savers publish it under more than one path; take it from any.
        session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActiveChanged(bool)));
        // GNOME's shell locks the screen under a name of its own, on X11 and Wayland alike.
        session.connect(QString(), QString(), QStringLiteral("org.gnome.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void X11Workspace::onPrepareForSleep(bool start) {
    if (!start)
        emit didWake();
}

void X11Workspace::onScreenSaverActiveChanged(bool active) {
    m_screenSaverActive = active;
    updateScreensAsleep();
}

void X11Workspace::onSessionActiveChanged(bool active) {
    m_sessionActive = active;
    updateScreensAsleep();
}

void X11Workspace::updateScreensAsleep() {
    // Back in our session the screen may still be locked, and the other way round.
    const bool asleep = m_screenSaverActive || !m_sessionActive;
    if (asleep == m_screensAsleep)
        return;
    m_screensAsleep = asleep;
    if (asleep)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

void X11Workspace::drainEvents() {
    // Our own queries below can pull further events into Xlib's queue: go round until
    // none of them is about the active window.
    for (;;) {
        const auto activeChanged = m_x->call([this](Display* display) {
            bool changed = false;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == PropertyNotify && event.xproperty.atom == m_activeAtom)
                    changed = true;
            }
            return changed;
        });
        if (!activeChanged) {
            // The server went away: nothing more will come.
            if (m_notifier && !m_x->isOpen())
                m_notifier->setEnabled(false);
            return;
        }
        if (!*activeChanged)
            return;
        // Every other window counts, one of the same application or none at all: leaving a
        // page for the desktop or for another browser window is to be seen just as soon.
        const unsigned long window = activeWindow();
        if (window == m_lastActiveWindow)
            continue;
        m_lastActiveWindow = window;
        emit appActivated(appOwning(window));
    }
}

unsigned long X11Workspace::activeWindow() const {
    if (!m_x->isOpen())
        return None;
    return m_x->firstLong(m_x->root(), m_activeAtom, XA_WINDOW).value_or(None);
}

bool X11Workspace::hasActiveWindow() const {
    return activeWindow() != None;
}

std::optional<RunningApp> X11Workspace::appOwning(unsigned long window) const {
    if (window == None || !m_x->isOpen())
        return std::nullopt;
    const auto pid = m_x->firstLong(window, m_x->atom("_NET_WM_PID"), XA_CARDINAL);
    if (!pid || *pid == 0 || m_x->isRemoteClient(window))
        return std::nullopt;
    const auto windowClass = m_x->windowClass(window);
    const auto id = qint64(*pid);
    return RunningApp{id, bundleIDFor(id, windowClass ? windowClass->className : QByteArray())};
}

std::optional<RunningApp> X11Workspace::frontmost() const {
    auto app = appOwning(activeWindow());
    // These round trips may have read notices off the socket into Xlib's queue, where
    // the socket no longer wakes us: look at them on the next turn of the loop, which
    // need not sleep first.
    const auto queued = m_x->call([](Display* display) { return XQLength(display); });
    if (queued && *queued > 0) {
        QMetaObject::invokeMethod(const_cast<X11Workspace*>(this), &X11Workspace::drainEvents,
                                  Qt::QueuedConnection);
    }
    return app;
}

std::optional<QString> X11Workspace::bundleIDFor(qint64 pid, const QByteArray& windowClass) const {
    const auto executable = readExecutable(m_options.procRoot, pid);
    QString baseName;
    if (executable) {
        if (auto id = bundleIDForExecutable(*executable))
            return id;
        QString path = *executable;
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        baseName = path.section(QLatin1Char('/'), -1);
    }
    // A program we cannot read, or a browser program in a folder we do not know.
    if (!executable || isBrowserProgramName(baseName)) {
        if (auto id = bundleIDForWindowClass(windowClass))
            return id;
    }
    const QString standIn = !baseName.isEmpty() ? baseName : QString::fromUtf8(windowClass);
    if (standIn.isEmpty() || isBrowserTableID(standIn))
        return std::nullopt;
    return standIn;
}

qint64 X11Workspace::ownPid() const {
    return QCoreApplication::applicationPid();
}

QString X11Workspace::executableFor(const QString& bundleID) const {
    return findBrowserProgram(bundleID, m_options.searchPath, m_options.rootDir);
}

bool X11Workspace::isInstalled(const QString& bundleID) const {
    return !executableFor(bundleID).isEmpty();
}

bool X11Workspace::openUrl(const QUrl& url, const std::optional<QString>& bundleID) {
    if (bundleID) {
        if (!isWebAddress(url))
            return false;
        const QString program = executableFor(*bundleID);
        const QString address = url.toString(QUrl::FullyEncoded);
        // The browser takes anything that starts with "-" for a switch.
        if (program.isEmpty() || address.startsWith(QLatin1Char('-')))
            return false;
        return m_options.startProgram(program, {address});
    }
    if (isWebAddress(url))
        return m_options.openWithDesktop(url);
    if (url.isLocalFile() && insideHelpFolder(url.toLocalFile()))
        return m_options.openWithDesktop(url);
    return false;
}

bool X11Workspace::launch(const QString& bundleID) {
    const QString program = executableFor(bundleID);
    return !program.isEmpty() && m_options.startProgram(program, {});
}

bool X11Workspace::insideHelpFolder(const QString& path) const {
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return false;
    for (const QString& folder : *m_options.helpFolders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}
