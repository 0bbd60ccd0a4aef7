#pragma once

// Whether the program starts when the user logs in. The settings window's start-at-login
// item is bound to this at the launch; tests hand a scripted one.
class LoginItem {
public:
    virtual ~LoginItem();
    virtual bool isEnabled() const = 0;
    // False when it could not be done; callers carry on either way.
    virtual bool registerItem() = 0;
    virtual bool unregisterItem() = 0;
};
