#pragma once

#include "platform/UpdaterFramework.h"

#include <QStringList>

// An update framework driven by the test: its switches, its can-check flag, and the
// hand-over of an install action. Logs the calls made on it.
class FakeUpdaterFramework : public UpdaterFramework {
public:
    void start() override { m_log << QStringLiteral("start"); }
    bool automaticallyChecks() const override { return m_checks; }
    void setAutomaticallyChecks(bool on) override {
        m_checks = on;
        m_log << QStringLiteral("checks=%1").arg(on);
    }
    bool automaticallyDownloads() const override { return m_downloads; }
    void setAutomaticallyDownloads(bool on) override {
        m_downloads = on;
        m_log << QStringLiteral("downloads=%1").arg(on);
    }
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override { m_log << QStringLiteral("check"); }
    void setCanCheckHandler(std::function<void(bool)> handler) override {
        m_canCheckHandler = std::move(handler);
    }
    void setInstallHandler(std::function<bool(std::function<void()>)> handler) override {
        m_installHandler = std::move(handler);
    }

    // Seeds the switches as a previous run left them, without logging.
    void seedSwitches(bool checks, bool downloads) {
        m_checks = checks;
        m_downloads = downloads;
    }
    // Changes the flag and tells the handler, as the framework does.
    void setCanCheck(bool on) {
        m_canCheck = on;
        if (m_canCheckHandler)
            m_canCheckHandler(on);
    }
    // Offers an install action; the handler's answer, or false without one.
    bool offerInstall(std::function<void()> installNow) {
        return m_installHandler ? m_installHandler(std::move(installNow)) : false;
    }

    bool hasInstallHandler() const { return bool(m_installHandler); }
    bool hasCanCheckHandler() const { return bool(m_canCheckHandler); }
    const QStringList& log() const { return m_log; }
    void clearLog() { m_log.clear(); }

private:
    bool m_checks = false;
    bool m_downloads = false;
    bool m_canCheck = false;
    std::function<void(bool)> m_canCheckHandler;
    std::function<bool(std::function<void()>)> m_installHandler;
    QStringList m_log;
};
