/*
 * Runs a desktop session of the test's own: sway, mutter or KWin without a screen, or an X server,
 * beside a private D-Bus daemon. start() makes the bus and the folders, then hands over to the
 * starter of the chosen compositor. The three Wayland starters end in waitForDisplayFile(), which
 * learns the Xwayland display from a file written by a command inside the session. Starters return
 * an empty string on success and a reason otherwise. The display, sockets and cookie they record
 * are what environment(), focus() and screenshot() work from, so these come after a successful
 * start().
 */
#include "WaylandSession.h"

#include "PrivateBus.h"
#include "Waiting.h"
#include "XServerSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// sway's unprivileged user.
constexpr uid_t kNobody = 65534;

// Searches PATH; an empty result means not installed, which the starters turn into their reason.
QString program(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Tries a real connection and drops it at once: XOpenDisplay() gives null both when no server
// answers and when the server refuses us.
bool xDisplayOpens(const QString& name) {
    Display* display = XOpenDisplay(name.toLatin1().constData());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// A file that is missing and one that is still empty read the same, so a caller that polls can
// take an empty result as "not yet".
QString readTrimmed(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

WaylandSession::WaylandSession() {
    // Kept for a look afterwards when asked.
    m_root.setAutoRemove(qEnvironmentVariableIsEmpty("BRISKO_KEEP_TEST_FILES"));
}

WaylandSession::~WaylandSession() {
    stop();
}

// Goes through nameOf(), so the two directions cannot disagree. The match is exact ("sway", not
// "Sway"), and a new compositor must be added to this list to be found.
std::optional<WaylandSession::Compositor> WaylandSession::compositorNamed(const QString& name) {
    for (Compositor c : {Compositor::sway, Compositor::mutter, Compositor::kwin, Compositor::x11}) {
        if (nameOf(c) == name)
            return c;
    }
    return std::nullopt;
}

QString WaylandSession::nameOf(Compositor compositor) {
    switch (compositor) {
    case Compositor::sway:
        return QStringLiteral("sway");
    case Compositor::mutter:
        return QStringLiteral("mutter");
    case Compositor::kwin:
        return QStringLiteral("kwin");
    case Compositor::x11:
        return QStringLiteral("x11");
    }
    return {};
}

// Empty before start() and after stop(), when there is no bus.
QString WaylandSession::busAddress() const {
    return m_bus ? m_bus->address() : QString();
}

QString WaylandSession::start(Compositor compositor, QSize size) {
    // Stored before anything can fail: the starters read the size, and the messages and
    // environment() read the compositor.
    m_compositor = compositor;
    m_size = size;
    if (!m_root.isValid())
        return QStringLiteral("no temporary folder");
    // Checked up front because the Wayland compositors start Xwayland themselves, and its absence
    // would otherwise show only as a long wait for a display.
    if (compositor != Compositor::x11 && program("Xwayland").isEmpty())
        return QStringLiteral("Xwayland is not installed");
    // The bus comes before the compositor, whose environment carries its address.
    m_bus = std::make_unique<PrivateBus>();
    if (!m_bus->isRunning())
        return QStringLiteral("no private session bus (dbus-daemon)");
    m_runtime = m_root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(m_runtime);
    // Open to its owner alone, as XDG_RUNTIME_DIR has to be. mutter and KWin put their sockets
    // here; sway gets a folder of its own.
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    switch (compositor) {
    case Compositor::sway:
        return startSway();
    case Compositor::mutter:
        return startMutter();
    case Compositor::kwin:
        return startKWin();
    case Compositor::x11:
        return startX11();
    }
    return QStringLiteral("unknown compositor");
}

// Common end of the Wayland starters: `file` is where the session's command writes DISPLAY, such
// as ":1". Waits up to 20 s for the name, then up to 15 s for that display to let us in.
QString WaylandSession::waitForDisplayFile(const QString& file) {
    if (!waitFor(
            [&] {
                // A compositor that dies ends the wait at once instead of after 20 s. waitFor() is
                // true in that case as well, so the state is asked again below. The shell creates
                // the file before it writes to it, hence the test for content rather than
                // existence.
                return !readTrimmed(file).isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            20000) ||
        m_process.state() == QProcess::NotRunning)
        return nameOf(m_compositor) + QStringLiteral(" did not start (see ") + logDir() +
               QStringLiteral(")");
    m_display = readTrimmed(file);
    // mutter lets in only who shows its cookie.
    m_xauthority = readTrimmed(file + QStringLiteral(".auth"));
    // Set in the test's own environment because XOpenDisplay() runs in this process and Xlib looks
    // there for the cookie file. Only mutter's starter writes the .auth file; for the others the
    // variable is left alone.
    if (!m_xauthority.isEmpty())
        qputenv("XAUTHORITY", m_xauthority.toLocal8Bit());
    // A name in the file does not prove that the server accepts us, so a connection is tried until
    // one opens.
    if (!waitFor([&] { return xDisplayOpens(m_display); }, 15000))
        return QStringLiteral("Xwayland of ") + nameOf(m_compositor) +
               QStringLiteral(" never let us in");
    return {};
}

QString WaylandSession::startSway() {
    const QString sway = program("sway");
    const QString setpriv = program("setpriv");
    if (sway.isEmpty())
        return QStringLiteral("sway is not installed");
    if (setpriv.isEmpty())
        return QStringLiteral("setpriv is not installed");
    // sway refuses to run as root: its own folder belongs to the user it runs as, and ours
    // lets it through to there.
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ExeGroup | QFile::ExeOther);
    // Serves as HOME and XDG_RUNTIME_DIR of sway, so its sockets and the display file all land
    // here.
    const QString home = m_root.filePath(QStringLiteral("sway"));
    QDir().mkpath(home);
    const bool root = geteuid() == 0;
    // Only root can give a folder away; run by an ordinary user, sway keeps that user and the
    // folder is already its own.
    if (root && chown(QFile::encodeName(home).constData(), kNobody, kNobody) != 0)
        return QStringLiteral("cannot hand a folder to the unprivileged user");
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString config = m_root.filePath(QStringLiteral("sway.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write sway's configuration");
    // The exec line runs inside the session. xhost admits root first, since the test may run as
    // root while Xwayland belongs to the unprivileged user; only then is DISPLAY written, so a
    // name in the file means that access has been dealt with. With a size of 1280 by 720 the first
    // line reads "output HEADLESS-1 resolution 1280x720".
    file.write(QStringLiteral("output HEADLESS-1 resolution %1x%2\n"
                              "xwayland enable\n"
                              // A panel with a tray, as a user's sway has.
                              "bar {\n  position top\n  tray_output *\n"
                              "  status_command true\n}\n"
                              "exec sh -c 'xhost +si:localuser:root >/dev/null 2>&1; "
                              "echo \"$DISPLAY\" > %3/display'\n")
                   .arg(m_size.width())
                   .arg(m_size.height())
                   .arg(home)
                   .toUtf8());
    file.close();
    // Written by the test's user but read by sway's, so others need the right to read it.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                      QFile::ReadGroup);

    // Starts empty rather than from the test's environment: a DISPLAY, WAYLAND_DISPLAY or bus
    // address of the machine's own session must not reach the compositor.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // The headless backend provides the output HEADLESS-1 that the configuration sizes, and pixman
    // draws in software, so neither a screen nor a GPU is needed.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(m_root.filePath(QStringLiteral("sway.log")));
    m_process.setStandardErrorFile(m_root.filePath(QStringLiteral("sway.log")));
    // Makes the child the leader of a process group whose id is its pid; stop() signals that group
    // to reach Xwayland and the helpers too.
    m_process.setChildProcessModifier([] { setpgid(0, 0); });
    // setpriv replaces itself with sway, so the pid and the group stay the same. Its two ids must
    // agree with kNobody, to whom the folder was given.
    if (root)
        m_process.start(setpriv,
                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), sway, QStringLiteral("-c"), config});
    else
        m_process.start(sway, {QStringLiteral("-c"), config});
    if (!m_process.waitForStarted(5000))
        return QStringLiteral("sway did not start");
    // Its sockets, in its own folder.
    if (!waitFor(
            [&] {
                // Sockets are listed only with QDir::System. The pattern takes "wayland-1" but not
                // "wayland-1.lock", which has more than one character after the dash.
                const QDir dir(home);
                return !dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System)
                            .isEmpty() &&
                       !dir.entryList({QStringLiteral("wayland-?")}, QDir::System).isEmpty();
            },
            15000))
        return QStringLiteral("sway did not start (see ") + logDir() + QStringLiteral(")");
    // first() has something to return: the wait above ended with both lists filled.
    const QDir dir(home);
    m_swaySocket =
        dir.filePath(dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).first());
    // Kept as a full path: Wayland clients take an absolute WAYLAND_DISPLAY as it is, so they need
    // no XDG_RUNTIME_DIR of this session.
    m_wayland = dir.filePath(dir.entryList({QStringLiteral("wayland-?")}, QDir::System).first());
    // A seat without a keyboard gives no window the keyboard focus: a virtual keyboard that
    // stays while the session does (it presses Shift once, then waits).
    const QString wtype = program("wtype");
    // Returning from here on leaves sway running; stop(), which the destructor calls, ends it.
    if (wtype.isEmpty())
        return QStringLiteral("wtype is not installed");
    QProcessEnvironment keyboardEnv;
    keyboardEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
    m_keyboard.setProcessEnvironment(keyboardEnv);
    // The keyboard goes when the test does, even after a crash that skips stop().
    m_keyboard.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_keyboard.start(wtype, {QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-s"),
                             QStringLiteral("100000000")});
    if (!m_keyboard.waitForStarted(5000))
        return QStringLiteral("wtype did not start");
    return waitForDisplayFile(home + QStringLiteral("/display"));
}

QString WaylandSession::startMutter() {
    const QString mutter = program("mutter");
    if (mutter.isEmpty())
        return QStringLiteral("mutter is not installed");
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), m_root.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    // Settings live in memory alone: mutter starts from the defaults and leaves the user's stored
    // ones untouched.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(m_root.filePath(QStringLiteral("mutter.log")));
    m_process.setStandardErrorFile(m_root.filePath(QStringLiteral("mutter.log")));
    // A group of its own for stop(), and a signal from the kernel should the test die without
    // reaching stop().
    m_process.setChildProcessModifier([] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    const QString displayFile = m_root.filePath(QStringLiteral("display"));
    // The shell writes the cookie's path before the display's name, because waitForDisplayFile()
    // reads the .auth file as soon as the name appears. The sleep then keeps the command alive.
    m_process.start(mutter,
                    {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                     QStringLiteral("--wayland-display=brisko-wayland"),
                     QStringLiteral("--virtual-monitor"),
                     QStringLiteral("%1x%2").arg(m_size.width()).arg(m_size.height()),
                     QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("echo \"$XAUTHORITY\" > '%1.auth'; echo \"$DISPLAY\" > '%1'; "
                                    "exec sleep 100000")
                         .arg(displayFile)});
    if (!m_process.waitForStarted(5000))
        return QStringLiteral("mutter did not start");
    // No search as for sway: the socket's name was given on the command line, so its path is
    // known.
    m_wayland = m_runtime + QStringLiteral("/brisko-wayland");
    return waitForDisplayFile(displayFile);
}

QString WaylandSession::startKWin() {
    const QString installed = program("kwin_wayland");
    if (installed.isEmpty())
        return QStringLiteral("kwin_wayland is not installed");
    // The packaged program carries a file capability that a container may refuse at exec; a
    // copy without it runs, and must keep its name.
    const QString bin = m_root.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString kwin = bin + QStringLiteral("/kwin_wayland");
    // QFile::copy() does not replace an existing file, so one object can start KWin only once.
    if (!QFile::copy(installed, kwin))
        return QStringLiteral("cannot copy kwin_wayland");
    QFile::setPermissions(kwin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), m_root.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    // kwinScreenshot() depends on this: KWin otherwise answers only programs it has authorized.
    env.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(m_root.filePath(QStringLiteral("kwin.log")));
    m_process.setStandardErrorFile(m_root.filePath(QStringLiteral("kwin.log")));
    m_process.setChildProcessModifier([] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    const QString displayFile = m_root.filePath(QStringLiteral("display"));
    // --exit-with-session ties KWin's life to the command, so the sleep is what keeps it up once
    // DISPLAY is written. No cookie file is written here, and XAUTHORITY stays as it was.
    m_process.start(
        kwin,
        {QStringLiteral("--virtual"), QStringLiteral("--xwayland"), QStringLiteral("--socket"),
         QStringLiteral("brisko-wayland"), QStringLiteral("--width"),
         QString::number(m_size.width()), QStringLiteral("--height"),
         QString::number(m_size.height()), QStringLiteral("--exit-with-session"),
         QStringLiteral("sh -c 'echo $DISPLAY > %1; exec sleep 100000'").arg(displayFile)});
    if (!m_process.waitForStarted(5000))
        return QStringLiteral("kwin_wayland did not start");
    m_wayland = m_runtime + QStringLiteral("/brisko-wayland");
    return waitForDisplayFile(displayFile);
}

// Leaves m_process and m_wayland unused: the server belongs to m_x11, and the name it reports
// takes the place of the display file.
QString WaylandSession::startX11() {
    m_x11 = std::make_unique<XServerSession>();
    XServerOptions options;
    options.compositor = true;
    options.logDir = logDir();
    const QString whyNot = m_x11->start(options);
    if (!whyNot.isEmpty())
        return whyNot;
    m_display = QString::fromLatin1(m_x11->name());
    return {};
}

// Clients go before what they are connected to: the virtual keyboard first, then the X server or
// the compositor, and the bus last because the compositor was given its address.
void WaylandSession::stop() {
    stopProcess(m_keyboard);
    m_x11.reset();
    if (m_process.state() != QProcess::NotRunning) {
        // Read while the process still runs: afterwards processId() is 0, and kill() with 0 would
        // signal the test's own group.
        const qint64 pid = m_process.processId();
        // The compositor and its Xwayland and helpers, as a group.
        ::kill(-pid_t(pid), SIGTERM);
        // This wait sees only the group's leader. The final SIGKILL is sent whether or not the
        // leader ended in time, for members that outlived it.
        if (!m_process.waitForFinished(5000)) {
            ::kill(-pid_t(pid), SIGKILL);
            m_process.waitForFinished(3000);
        }
        ::kill(-pid_t(pid), SIGKILL);
    }
    m_bus.reset();
}

// Turns `base`, the caller's copy, into the environment of a program that should appear in this
// session; variables not named here pass through unchanged.
QProcessEnvironment WaylandSession::environment(QProcessEnvironment base) const {
    if (m_compositor == Compositor::x11) {
        // A WAYLAND_DISPLAY left over from the machine's session would draw toolkits to that
        // compositor instead of our X server.
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        base.remove(QStringLiteral("SWAYSOCK"));
        base.insert(QStringLiteral("DISPLAY"), m_display);
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        base.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        return base;
    }
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
    base.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_xauthority.isEmpty())
        base.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    base.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // Set for sway and removed otherwise, so that a program under mutter or KWin does not find the
    // socket of some other sway.
    if (!m_swaySocket.isEmpty())
        base.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
    else
        base.remove(QStringLiteral("SWAYSOCK"));
    return base;
}

// Runs one command through swaymsg and waits up to 5 s. False under the other compositors, which
// leave m_swaySocket empty, and when swaymsg reports a failure by its exit code.
bool WaylandSession::swayCommand(const QString& command) const {
    if (m_swaySocket.isEmpty())
        return false;
    QProcess swaymsg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
    swaymsg.setProcessEnvironment(env);
    swaymsg.start(program("swaymsg"), {command});
    return swaymsg.waitForFinished(5000) && swaymsg.exitCode() == 0;
}

// Asks for the focus for the window of process `pid`. True means that the request was accepted:
// KWin's script runs to its end even when no window has that pid, so a caller that needs the focus
// must check for it.
bool WaylandSession::focus(qint64 pid) const {
    switch (m_compositor) {
    case Compositor::sway:
        return swayCommand(QStringLiteral("[pid=%1] focus").arg(pid));
    case Compositor::kwin: {
        // A one-off KWin script that activates the window.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress(), QStringLiteral("focus"));
        QFile script(m_root.filePath(QStringLiteral("focus.js")));
        if (!script.open(QIODevice::WriteOnly))
            return false;
        // The pid is written into the script's text, so the file is made anew for each call.
        script.write(QStringLiteral("var all = workspace.clientList();\n"
                                    "for (var i = 0; i < all.length; ++i)\n"
                                    "    if (all[i].pid == %1)\n"
                                    "        workspace.activeClient = all[i];\n")
                         .arg(pid)
                         .toUtf8());
        script.close();
        const QString kwin = QStringLiteral("org.kde.KWin");
        const QString scripting = QStringLiteral("org.kde.kwin.Scripting");
        const QString name = QStringLiteral("brisko-test-focus");
        // KWin does not load a second script under a name still in use, so the one from an earlier
        // call is unloaded first. The reply is ignored: on the first call there is nothing to
        // unload.
        bus.call(QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"), scripting,
                                                QStringLiteral("unloadScript"))
                 << name);
        const QDBusMessage id =
            bus.call(QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"), scripting,
                                                    QStringLiteral("loadScript"))
                     << script.fileName() << name);
        if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty())
            return false;
        // Loading only registers the script. The number returned names its object, 3 giving
        // /Scripting/Script3, and run() on that object executes it.
        const QDBusMessage run = bus.call(QDBusMessage::createMethodCall(
            kwin, QStringLiteral("/Scripting/Script%1").arg(id.arguments().first().toInt()),
            QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")));
        return run.type() == QDBusMessage::ReplyMessage;
    }
    case Compositor::mutter:
    case Compositor::x11:
        return false;
    }
    return false;
}

// Writes a picture of the whole screen to `path` with whatever the compositor offers; false when
// there is no way or the tool fails.
bool WaylandSession::screenshot(const QString& path) const {
    switch (m_compositor) {
    case Compositor::sway: {
        QProcess grim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // grim finds the session by this variable alone; the rest is the test's own environment.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
        grim.setProcessEnvironment(env);
        grim.start(program("grim"), {path});
        return grim.waitForFinished(10000) && grim.exitCode() == 0 && QFile::exists(path);
    }
    case Compositor::kwin:
        return kwinScreenshot(path);
    case Compositor::mutter:
        // mutter's own way out is a screen cast over PipeWire, which these runs do not start.
        return false;
    case Compositor::x11: {
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // import reads the root window of our X server, so DISPLAY must not be the one the test
        // inherited.
        env.insert(QStringLiteral("DISPLAY"), m_display);
        import.setProcessEnvironment(env);
        import.start(program("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
        return import.waitForFinished(10000) && import.exitCode() == 0;
    }
    }
    return false;
}

// The picture comes in two parts: the D-Bus reply tells its size, stride and format, the pipe
// carries the bare pixels. Neither is of use alone, so both are checked before an image is made.
bool WaylandSession::kwinScreenshot(const QString& path) const {
    // KWin's screenshot service writes the pixels into a pipe of ours; the session lets
    // anyone ask (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS).
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started meanwhile; a stray copy of the writing end
    // would hold back the end of the stream.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress(), QStringLiteral("shot"));
    QDBusMessage reply;
    {
        // The message holds a copy of the pipe's writing end: it goes before we read.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
        call << QVariantMap{} << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        ::close(fds[1]);
        reply = bus.call(call, QDBus::Block, 10000);
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // No data for 5 s, or an error, ends the reading as the end of the stream does; a picture
        // cut short this way is caught by the size check below.
        if (poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fds[0]);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const int format = results.value(QStringLiteral("format")).toInt();
    // A picture of 1280 by 720 with a stride of 5120 needs 5120 * 720 = 3686400 bytes. QImage
    // reads that many from the buffer without knowing its length, so fewer must not get through.
    // The product is taken in qsizetype to keep a large one from overflowing int.
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height)
        return false;
    // Borrows the bytes of `data`, which must outlive it; the stride is passed because rows may be
    // padded. KWin's format number is used directly as a QImage::Format.
    const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                       QImage::Format(format));
    // save() chooses the file type by the suffix of `path` and returns false when it cannot write.
    return image.copy().save(path);
}
