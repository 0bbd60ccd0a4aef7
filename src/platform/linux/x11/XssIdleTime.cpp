#include "platform/linux/x11/XssIdleTime.h"

#include "platform/linux/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

XssIdleTime::XssIdleTime(const QByteArray& displayName)
    : m_x(std::make_unique<X11Connection>(displayName)) {
    const auto present = m_x->call([](Display* display) {
        int eventBase = 0;
        int errorBase = 0;
        return XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
    });
    m_available = present && *present;
}

XssIdleTime::~XssIdleTime() = default;

double XssIdleTime::secondsSinceLastInput() const {
    if (!m_available)
        return 0;
    const auto idleMs = m_x->call([](Display* display) -> std::optional<unsigned long> {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (!info)
            return std::nullopt;
        std::optional<unsigned long> idle;
        if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
            idle = info->idle;
        XFree(info);
        return idle;
    });
    return idleMs && *idleMs ? double(**idleMs) / 1000.0 : 0.0;
}
