#pragma once

#include "platform/Geometry.h"

#include <functional>

enum class GuardStatus;

// Process-wide hooks through which the settings and welcome windows reach the cat,
// the guard loop and the welcome window without holding them. Set once at launch;
// a caller that finds one empty does nothing.
struct AppHooks {
    static inline std::function<void()> showWelcome;
    static inline std::function<void()> tryPractice;
    static inline std::function<void()> callCat;
    static inline std::function<void(const Rect&)> practiceOn;
    static inline std::function<void()> onboardingClosed;
    static inline std::function<GuardStatus()> guardStatus;
    static inline std::function<void()> guardChanged;
};
