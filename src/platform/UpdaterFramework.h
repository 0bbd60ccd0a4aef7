#pragma once

#include <functional>

// The update framework under the update wrapper.
class UpdaterFramework {
public:
    virtual ~UpdaterFramework();
    virtual void start() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
    // Told whenever canCheckForUpdates changes.
    virtual void setCanCheckHandler(std::function<void(bool)> handler) = 0;
    // Before a downloaded update installs on quit, the framework offers `installNow`;
    // a handler that answers true takes it over and installs when it likes.
    virtual void
    setInstallHandler(std::function<bool(std::function<void()> installNow)> handler) = 0;
};
