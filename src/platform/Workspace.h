#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

struct RunningApp {
    qint64 pid = 0;
    std::optional<QString> bundleID;
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

// The desktop: which application is in front, which are installed, opening addresses,
// and the system's activation, wake and screen-sleep notices.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Workspace() override;

    virtual std::optional<RunningApp> frontmost() const = 0;
    virtual qint64 ownPid() const = 0;
    virtual bool isInstalled(const QString& bundleID) const = 0;
    // Opens an address, with the given application when one is named. False when it could not.
    virtual bool openUrl(const QUrl& url, const std::optional<QString>& bundleID = {}) = 0;
    // Starts a supported browser with no address, as its own program (no shell). False when
    // it is not installed or could not be started.
    virtual bool launch(const QString& bundleID) = 0;

signals:
    // The active window changed: to another application's (or this one's), to another
    // window of the same application, or to none (`app` is then none).
    void appActivated(const std::optional<RunningApp>& app);
    void didWake();
    // The screens went dark, or the user switched to another session; and back.
    void screensDidSleep();
    void screensDidWake();
};

// The program's own windows.
class AppWindows {
public:
    virtual ~AppWindows();
    // A visible window of ours with a title bar (settings, welcome); panels and popups don't count.
    virtual bool hasVisibleTitledWindow() const = 0;
    // Brings this program to the front, ahead of other applications.
    virtual void activateApp() = 0;
};
