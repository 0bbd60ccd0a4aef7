#pragma once

#include <QString>

// Whether the program starts when the user logs in. Each change can fail; the caller then
// reads the status again rather than trusting what it asked for.
class LoginItem {
public:
    virtual ~LoginItem();
    // Registered and able to start: the entry is there, switched on, and names a program
    // that exists.
    virtual bool isEnabled() const = 0;
    // True when the program is registered afterwards.
    virtual bool registerItem() = 0;
    // True when the program is no longer registered afterwards.
    virtual bool unregisterItem() = 0;
    // Why the last registration or unregistration failed, in words for the user; empty when
    // it did not fail (or the login item cannot tell).
    virtual QString lastFailure() const { return {}; }
};
