#pragma once

#include "onboarding/DefaultBrowser.h"

#include <memory>

class CatImageCache;
class DeskCore;
class DeskSettings;
class QWidget;
class OnboardingWindow;
class WindowHooks;

// The desktop's default browser, read with xdg-settings and its desktop entry.
class XdgDefaultBrowser : public DefaultBrowser {
public:
    std::optional<DefaultWebHandler> httpsHandler() const override;
    // The table browser that a desktop entry's program starts; none for any other.
    static std::optional<QString> bundleIDForProgram(const QString& program);
};

// Step 2's cat grid (ten columns of 46-point pictures) and size picker, each stored at once.
QWidget* makeTourCatPicker(DeskSettings& settings, CatImageCache* images, QWidget* parent);

// The welcome tour over the program's shared objects, with the live cat and the desk scene.
std::unique_ptr<OnboardingWindow> makeWelcomeTour(DeskCore& core, WindowHooks& hooks);
