#pragma once

#include <QString>

class LoginItem;

// The "Open at login" switch: starts at whether the program is registered, and after the user
// flips it shows what came of it. A refused change leaves it where it was, and says why.
class LoginSwitch {
public:
    explicit LoginSwitch(LoginItem& item);

    bool isOn() const { return m_on; }
    // The user flipped the switch to `on`; answers what it shows now. Flipping it to where it
    // already is asks the login item nothing.
    bool userSet(bool on);
    // Why the last flip was refused, for the line under the switch; empty after one that
    // was not.
    const QString& failure() const { return m_failure; }

private:
    LoginItem& m_item;
    bool m_on;
    QString m_failure;
};
