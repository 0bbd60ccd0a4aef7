/*
 * Runs Xvfb, then openbox and xcompmgr when asked, as child processes of the test. The server
 * picks its display number and start reads it from a pipe; the helpers' DISPLAY and the probing
 * connection are both built from it, so the server has to come first. When a step fails, start
 * returns the reason and leaves running what it had already started, until stop or the destructor
 * ends it.
 */
#include "XServerSession.h"

#include "Waiting.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <type_traits>

#include <sys/prctl.h>

// The header declares windows and atoms as unsigned long to keep Xlib out; the build stops here if
// Xlib's types differ.
static_assert(std::is_same_v<Window, unsigned long> && std::is_same_v<Atom, unsigned long>);

namespace {

QString program(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

QProcessEnvironment desktopEnvironment(const XServerSession& desktop, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.name()));
    env.insert(QStringLiteral("HOME"), home);
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Mode 0700, as the XDG rules ask of a runtime folder; mkpath alone would leave the mode to
    // the umask.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return env;
}

void endWithTest(QProcess& process) {
    // Has to be set before the process starts, as the modifier runs in the child between fork and
    // exec. The kernel ties the signal to the thread that forked, so a child started from a
    // short-lived thread ends with that thread.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A process that ignores SIGTERM can hold the caller for about six seconds: three here and up
    // to three after the kill.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// The helpers are stopped before the members are destroyed, so their home folder is still there
// while they shut down.
XServerSession::~XServerSession() {
    stop();
}

QString XServerSession::missingProgram(const XServerOptions& options) {
    if (program("Xvfb").isEmpty())
        return QStringLiteral("Xvfb is not installed");
    if (options.windowManager && program("openbox").isEmpty())
        return QStringLiteral("openbox is not installed");
    return {};
}

void XServerSession::prepare(QProcess& process, const QProcessEnvironment& env,
                             const QString& log) {
    endWithTest(process);
    process.setProcessEnvironment(env);
    if (m_logDir.isEmpty()) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(QDir(m_logDir).filePath(log), QIODevice::Append);
    }
}

QString XServerSession::start(const XServerOptions& options) {
    if (const QString missing = missingProgram(options); !missing.isEmpty())
        return missing;
    m_logDir = options.logDir;

    // -displayfd: the server takes a free display number and tells it on stdout.
    endWithTest(m_server);
    // Stdout carries the display number, so stderr must not be mixed into it.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    if (m_logDir.isEmpty())
        m_server.setStandardErrorFile(QProcess::nullDevice());
    else
        m_server.setStandardErrorFile(QDir(m_logDir).filePath(QStringLiteral("xvfb.log")),
                                      QIODevice::Append);
    m_server.start(program("Xvfb"),
                   QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")} +
                       options.serverArguments);
    if (!m_server.waitForStarted(5000))
        return QStringLiteral("Xvfb did not start");
    QByteArray number;
    // The number may come in pieces: "9" and then "7\n" make ":97". The ten seconds start anew
    // with each piece, and the loop also ends when the server exits.
    while (!number.contains('\n') && m_server.waitForReadyRead(10000))
        number += m_server.readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty())
        return QStringLiteral("Xvfb named no display");
    m_name = ':' + number;
    // Without a window manager the work is done here, and xcompmgr is not started either, whatever
    // options.compositor says.
    if (!options.windowManager)
        return {};

    QProcessEnvironment env;
    if (options.environment) {
        env = *options.environment;
    } else {
        QString home = options.home;
        if (home.isEmpty()) {
            if (!m_ownHome.isValid())
                return QStringLiteral("no temporary folder");
            home = m_ownHome.path();
        }
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    }
    // Inserted last, so that it replaces a DISPLAY inherited from the system or given by the
    // caller.
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));

    prepare(m_windowManager, env, QStringLiteral("openbox.log"));
    m_windowManager.start(program("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(5000))
        return QStringLiteral("openbox did not start");

    // waitForStarted tells only that the process runs, not that it manages windows yet.
    if (options.waitForWindowManager) {
        Display* display = XOpenDisplay(m_name.constData());
        if (!display)
            return QStringLiteral("cannot connect to the test's Xvfb");
        // openbox names itself on the root window once it has taken the display.
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const bool named = waitFor(
            [&] {
                return !windowLongs(display, DefaultRootWindow(display), check, XA_WINDOW).empty();
            },
            10000);
        // Closed before the result is looked at, so that a timeout does not leave the connection
        // open.
        XCloseDisplay(display);
        if (!named)
            return QStringLiteral("openbox did not take over the display");
    }

    const QString xcompmgr = options.compositor ? program("xcompmgr") : QString();
    if (!xcompmgr.isEmpty()) {
        prepare(m_compositor, env, QStringLiteral("xcompmgr.log"));
        m_compositor.start(xcompmgr, {});
        // A failure here is no error for start; callers learn of it from compositorStarted.
        m_compositorStarted = m_compositor.waitForStarted(5000);
    }
    return {};
}

void XServerSession::stop() {
    stopProcess(m_compositor);
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

void XServerSession::stopServer() {
    stopProcess(m_server);
}

std::vector<unsigned long> windowLongs(Display* display, unsigned long window,
                                       unsigned long property, unsigned long type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length counts 32-bit units, so a list is cut after 4096 items.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        format == 32 && data) {
        // Xlib hands over format 32 items as longs, eight bytes each on 64-bit Linux, so they
        // cannot be read as 32-bit integers.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    // Freed outside the branch above, as Xlib can return data of another format too.
    if (data)
        XFree(data);
    return values;
}
