#pragma once

#include "platform/DefaultBrowser.h"

#include <memory>

class CatImageCache;
class DeskCore;
class DeskSettings;
class QWidget;
class OnboardingWindow;
class WindowHooks;

// Step 2's cat grid (ten columns of 46-point pictures) and size picker, each stored at once.
QWidget* makeTourCatPicker(DeskSettings& settings, CatImageCache* images, QWidget* parent);

// The welcome tour over the program's shared objects, with the live cats.
std::unique_ptr<OnboardingWindow> makeWelcomeTour(DeskCore& core, WindowHooks& hooks);
