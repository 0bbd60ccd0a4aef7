#pragma once

#include "onboarding/DefaultBrowser.h"

#include <memory>

class DeskCore;
class OnboardingWindow;
class WindowHooks;

// The desktop's default browser, read with xdg-settings and its desktop entry.
class XdgDefaultBrowser : public DefaultBrowser {
public:
    std::optional<DefaultWebHandler> httpsHandler() const override;
    // The table browser that a desktop entry's program starts; none for any other.
    static std::optional<QString> bundleIDForProgram(const QString& program);
};

// The welcome tour over the program's shared objects, with the live cat and the desk scene.
std::unique_ptr<OnboardingWindow> makeWelcomeTour(DeskCore& core, WindowHooks& hooks);
