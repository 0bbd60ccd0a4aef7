#include "guard/AppUpdater.h"

#include "guard/FocusSession.h"
#include "platform/Scheduler.h"
#include "platform/UpdaterFramework.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QPointer>

AppUpdater::AppUpdater(UpdaterFramework& framework, Scheduler& scheduler, AppWindows& windows,
                       std::function<bool()> sessionRunning, QObject* parent)
    : QObject(parent), m_framework(framework), m_scheduler(scheduler), m_windows(windows),
      m_sessionRunning(std::move(sessionRunning)) {
    // The framework may outlive us; its callbacks hold us weakly.
    QPointer<AppUpdater> self(this);
    m_framework.setInstallHandler([self](std::function<void()> installNow) {
        return self ? self->holdInstall(std::move(installNow)) : false;
    });
    m_framework.start();

    m_automatic = m_framework.automaticallyChecks() && m_framework.automaticallyDownloads();
    // From here on the two switches are always equal.
    apply();

    // Every can-check value, the current one first, arrives on the main loop.
    Scheduler* queue = &m_scheduler;
    auto deliver = [self, queue](bool canCheck) {
        queue->postToMain([self, canCheck] {
            if (self)
                self->setCanCheck(canCheck);
        });
    };
    m_framework.setCanCheckHandler(deliver);
    deliver(m_framework.canCheckForUpdates());
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setAutomatic(bool automatic) {
    const bool changed = automatic != m_automatic;
    m_automatic = automatic;
    apply();
    if (changed)
        emit automaticChanged(automatic);
}

void AppUpdater::apply() {
    m_framework.setAutomaticallyChecks(m_automatic);
    m_framework.setAutomaticallyDownloads(m_automatic);
}

void AppUpdater::setCanCheck(bool canCheck) {
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckChanged(canCheck);
}

void AppUpdater::checkForUpdates() {
    // The framework's windows should come up in front of whatever the user was in.
    m_windows.activateApp();
    m_framework.checkForUpdates();
}

bool AppUpdater::holdInstall(std::function<void()> installNow) {
    // Only the newest update matters; an older action is dropped without running.
    m_installNow = std::move(installNow);
    if (m_retry)
        m_retry->stop();
    m_retry = m_scheduler.repeating(kRetryInterval, 0.0, RunLoopMode::Default,
                                    [this] { installIfSafe(); });
    installIfSafe();
    return true;
}

void AppUpdater::tryInstallNow() {
    if (!m_installNow || m_tryPosted)
        return;
    m_tryPosted = true;
    m_scheduler.postToMain([self = QPointer<AppUpdater>(this)] {
        if (!self)
            return;
        self->m_tryPosted = false;
        self->installIfSafe();
    });
}

void AppUpdater::installIfSafe() {
    if (!m_installNow || !safeToInstall())
        return;
    // Everything is cleared before the action runs: installing may quit the program
    // or call back into us.
    auto installNow = std::move(m_installNow);
    m_installNow = nullptr;
    if (m_retry) {
        m_retry->stop();
        // We may be inside the timer's own firing: let it go on the next turn.
        std::shared_ptr<RepeatingTimer> spent(std::move(m_retry));
        m_scheduler.postToMain([spent] {});
    }
    installNow();
}

bool AppUpdater::safeToInstall() const {
    if (m_sessionRunning && m_sessionRunning())
        return false;
    // Settings and welcome windows have title bars; the cat, the popover and the
    // toast have none and do not hold an update back.
    return !m_windows.hasVisibleTitledWindow();
}

QString AppUpdater::versionString() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}
