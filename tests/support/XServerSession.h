#pragma once

// An X server of the test's own: Xvfb on a display number it picks itself, with openbox
// and xcompmgr when asked. Each helper is a child that ends with the test even when the
// test crashes, and is stopped by its own pid.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

// Xlib's own names, without its macros in every file that starts a server.
typedef struct _XDisplay Display;

struct XServerOptions {
    bool windowManager = true;        // openbox
    bool compositor = false;          // xcompmgr, only when it is installed
    bool waitForWindowManager = true; // until openbox names itself on the root window
    // HOME and XDG_CONFIG_HOME/XDG_CACHE_HOME (under it) of the helpers; a temporary folder
    // of the session's own when empty.
    QString home;
    // The helpers' whole environment instead (DISPLAY is added); `home` is then unused.
    std::optional<QProcessEnvironment> environment;
    // The helpers' output goes to files here (xvfb.log, openbox.log, xcompmgr.log); else away.
    QString logDir;
    // More of Xvfb's arguments, after ours: a later "-screen 0 WxHxD" takes the place of ours.
    QStringList serverArguments;
};

class XServerSession {
public:
    XServerSession() = default;
    ~XServerSession();
    XServerSession(const XServerSession&) = delete;
    XServerSession& operator=(const XServerSession&) = delete;

    // Why the session cannot start for want of a program; empty when all are there.
    static QString missingProgram(const XServerOptions& options);

    // Empty on success, else why not.
    QString start(const XServerOptions& options = {});
    // Ends the compositor, the window manager and the server, in that order.
    void stop();
    // Ends only the server, as when the desktop session goes away.
    void stopServer();

    // ":N", empty before a successful start.
    const QByteArray& name() const { return m_name; }
    bool compositorStarted() const { return m_compositorStarted; }

private:
    void prepare(QProcess& process, const QProcessEnvironment& env, const QString& log);

    QTemporaryDir m_ownHome;
    QString m_logDir;
    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_compositor;
    QByteArray m_name;
    bool m_compositorStarted = false;
};

// The environment of a program on the session's display: this one's, with HOME at `home`
// and a private XDG_RUNTIME_DIR under it, no accessibility bridge.
QProcessEnvironment desktopEnvironment(const XServerSession& desktop, const QString& home);

// A child process that ends with the test even when the test crashes.
void endWithTest(QProcess& process);
// Asks the process to end by its pid, and kills it when it does not.
void stopProcess(QProcess& process);

// A 32-bit property of `window` as a list; empty when it is missing or of another type.
// Window and Atom as Xlib has them.
std::vector<unsigned long> windowLongs(Display* display, unsigned long window,
                                       unsigned long property, unsigned long type);
