#pragma once

#include "platform/Workspace.h"
#include "platform/linux/LogindSession.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class X11Connection;

struct X11WorkspaceOptions {
    QByteArray displayName; // empty: the display Qt runs on, else $DISPLAY
    QString procRoot = QStringLiteral("/proc");
    QStringList searchPath; // where browser commands are looked up; empty: $PATH
    QString rootDir;        // put in front of the packages' usual absolute places
    // file: addresses open only when the file lies inside one of these (our help pages).
    // Default: the help folder in the program's cache folder, where the pages are put.
    std::optional<QStringList> helpFolders;
    // Wake and session switches from logind, screen sleep from the screen saver. Without
    // a bus, no notices.
    bool useBuses = true;
    std::optional<QDBusConnection> systemBus;  // default: the system bus
    std::optional<QDBusConnection> sessionBus; // default: the session bus
    LogindSessionOptions loginSession;         // which login session is ours
    // How programs and addresses are handed on; tests record them.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    std::function<bool(const QUrl&)> openWithDesktop;
};

// The desktop on X11 with an EWMH window manager: the frontmost application is the
// owner of _NET_ACTIVE_WINDOW, and every change of it on the root window is announced.
class X11Workspace : public Workspace {
    Q_OBJECT
public:
    explicit X11Workspace(X11WorkspaceOptions options = {}, QObject* parent = nullptr);
    ~X11Workspace() override;

    std::optional<RunningApp> frontmost() const override;
    qint64 ownPid() const override;
    bool isInstalled(const QString& bundleID) const override;
    bool openUrl(const QUrl& url, const std::optional<QString>& bundleID = {}) override;
    bool launch(const QString& bundleID) override;

    // The identifier for a process: a browser of the table by its program file, or by
    // its window class when the program file does not tell; otherwise a stand-in (the
    // program's base name, else the window class), or none.
    std::optional<QString> bundleIDFor(qint64 pid, const QByteArray& windowClass) const;
    // The program that starts that browser, or empty.
    QString executableFor(const QString& bundleID) const;
    // Whether the window manager names an active window at all (under Xwayland it names none
    // while a native Wayland window has the focus).
    bool hasActiveWindow() const;

private slots:
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);
    void onSessionActiveChanged(bool active);

private:
    void connectBuses();
    // The screens count as asleep while the screen saver runs or our session is switched away.
    void updateScreensAsleep();
    void drainEvents();
    bool insideHelpFolder(const QString& path) const;
    // The active window's id, or None (0).
    unsigned long activeWindow() const;
    std::optional<RunningApp> appOwning(unsigned long window) const;

    X11WorkspaceOptions m_options;
    std::unique_ptr<X11Connection> m_x;
    QSocketNotifier* m_notifier = nullptr;
    unsigned long m_activeAtom = 0;
    unsigned long m_lastActiveWindow = 0;
    LogindSession* m_session = nullptr;
    bool m_screenSaverActive = false;
    bool m_sessionActive = true;
    bool m_screensAsleep = false;
};
