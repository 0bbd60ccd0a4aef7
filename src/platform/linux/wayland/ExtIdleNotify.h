#pragma once

#include "platform/linux/wayland/IdleTimeout.h"

struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;

// The standard idle notice (ext-idle-notify-v1), which KWin and newer wlroots compositors
// offer.
class ExtIdleNotify : public IdleTimeout {
public:
    explicit ExtIdleNotify(WaylandConnection& connection, std::function<double()> now = {});
    ~ExtIdleNotify() override;

    bool answers() const override { return m_notification != nullptr; }
    QString name() const override { return QStringLiteral("ext_idle_notifier_v1"); }

private:
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
};
