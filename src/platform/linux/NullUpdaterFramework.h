#pragma once

#include "platform/UpdaterFramework.h"

// Linux installs of this program update through the distribution's packages, so there
// is nothing to check here: no check can start, the switches only keep their values
// for this run, and no installation is ever handed over.
class NullUpdaterFramework : public UpdaterFramework {
public:
    void start() override;
    bool automaticallyChecks() const override { return m_checks; }
    void setAutomaticallyChecks(bool on) override { m_checks = on; }
    bool automaticallyDownloads() const override { return m_downloads; }
    void setAutomaticallyDownloads(bool on) override { m_downloads = on; }
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override;
    void setCanCheckHandler(std::function<void(bool)> handler) override;
    void setInstallHandler(std::function<bool(std::function<void()> installNow)> handler) override;

private:
    bool m_checks = false;
    bool m_downloads = false;
};
