#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppWindows;
class RepeatingTimer;
class Scheduler;
class UpdaterFramework;

// Our one link to the update framework: starts it, mirrors whether a check may start
// and whether updates come automatically, starts a check on request, and holds back an
// update that is ready to install until no focus session runs and none of our titled
// windows is on screen.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
public:
    // A held installation is tried again this often.
    static constexpr double kRetryInterval = 300.0;

    // Creating the updater starts the framework.
    AppUpdater(UpdaterFramework& framework, Scheduler& scheduler, AppWindows& windows,
               std::function<bool()> sessionRunning, QObject* parent = nullptr);
    ~AppUpdater() override;

    // The one updater the program uses, owned by the DeskCore (guard/DeskCore.h).
    static AppUpdater& shared();

    bool canCheck() const { return m_canCheck; }
    // Automatic checks and automatic downloads, always set together.
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool automatic);

    // Brings the program to the front, then lets the framework check and show its windows.
    void checkForUpdates();

    // Runs a held installation if it is safe now. The look happens on the next turn of
    // the main loop, so a caller inside a session restart (stop, then start) sees the
    // new session, not the moment between the two.
    void tryInstallNow();
    bool safeToInstall() const;
    bool holdsInstall() const { return bool(m_installNow); }

    // The framework hands over the action that installs a ready update at once; we take
    // charge of when it runs.
    bool holdInstall(std::function<void()> installNow);
    static bool gentleRemindersSupported() { return true; }

    // The program's short version text, "1.0" when it has none.
    static QString versionString();

signals:
    void canCheckChanged(bool canCheck);
    void automaticChanged(bool automatic);

private:
    void apply();
    void setCanCheck(bool canCheck);
    void installIfSafe();

    UpdaterFramework& m_framework;
    Scheduler& m_scheduler;
    AppWindows& m_windows;
    std::function<bool()> m_sessionRunning;
    bool m_canCheck = false;
    bool m_automatic = true;
    std::function<void()> m_installNow;
    std::unique_ptr<RepeatingTimer> m_retry;
    bool m_tryPosted = false;
};
