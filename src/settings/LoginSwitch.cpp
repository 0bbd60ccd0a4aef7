/*
 * Remembers the switch position and moves it only when the login item reports the change as done.
 */
#include "settings/LoginSwitch.h"

#include "platform/LoginItem.h"

LoginSwitch::LoginSwitch(LoginItem& item) : m_item(item), m_on(item.isEnabled()) {}

bool LoginSwitch::userSet(bool on) {
    if (on == m_on)
        return m_on;
    const bool done = on ? m_item.registerItem() : m_item.unregisterItem();
    if (done)
        m_on = on;
    return m_on;
}
