#include "settings/LoginSwitch.h"

#include "platform/LoginItem.h"

LoginSwitch::LoginSwitch(LoginItem& item) : m_item(item), m_on(item.isEnabled()) {}

bool LoginSwitch::userSet(bool on) {
    if (on == m_on)
        return m_on;
    const bool done = on ? m_item.registerItem() : m_item.unregisterItem();
    m_failure.clear();
    if (done) {
        m_on = on;
    } else {
        const QString why = m_item.lastFailure();
        m_failure = (on ? QStringLiteral("Brisko can't start at login")
                        : QStringLiteral("Brisko can't stop starting at login")) +
                    (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why);
    }
    return m_on;
}
