/*
 * Do-nothing bodies for the hooks, so a subclass overrides just the requests it is able to serve.
 */
#include "guard/WindowHooks.h"

WindowHooks::~WindowHooks() = default;

void WindowHooks::showWelcome() {}
void WindowHooks::tryPractice() {}
void WindowHooks::callCat() {}
void WindowHooks::practiceOn(const Rect&) {}
void WindowHooks::onboardingClosed() {}
GuardStatus WindowHooks::guardStatus() {
    return GuardStatus::guarding;
}
void WindowHooks::guardChanged() {}
