#pragma once

#include "guard/DriftWatcher.h"
#include "platform/Geometry.h"

// What the settings and welcome windows may ask of the cat, the guard loop and the welcome
// window without holding them. The application delegate hands its own to the windows; until
// the launch has connected them, and by default, each does nothing (the guard reads as
// guarding).
class WindowHooks {
public:
    virtual ~WindowHooks();

    virtual void showWelcome();
    // The settings window hides itself first.
    virtual void tryPractice();
    virtual void callCat();
    // The welcome window, with its own frame in global points.
    virtual void practiceOn(const Rect& window);
    virtual void onboardingClosed();
    virtual GuardStatus guardStatus();
    // After the try step changed the guard's settings.
    virtual void guardChanged();
};
