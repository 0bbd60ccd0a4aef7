#include "platform/linux/NullUpdaterFramework.h"

void NullUpdaterFramework::start() {}

void NullUpdaterFramework::checkForUpdates() {}

// Can-check never changes, so there is nothing to tell.
void NullUpdaterFramework::setCanCheckHandler(std::function<void(bool)>) {}

void NullUpdaterFramework::setInstallHandler(std::function<bool(std::function<void()>)>) {}
