/*
 * Declares an idle source that counts as answering once a timeout object was obtained from the
 * compositor.
 */
#pragma once

#include "platform/linux/wayland/IdleTimeout.h"

struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

// KDE's older idle notice (org_kde_kwin_idle), which KWin and sway 1.7 offer.
class KdeIdle : public IdleTimeout {
public:
    explicit KdeIdle(WaylandConnection& connection, std::function<double()> now = {});
    ~KdeIdle() override;

    bool answers() const override { return m_timeout != nullptr; }
    QString name() const override { return QStringLiteral("org_kde_kwin_idle"); }

private:
    // Both stay null when there is no seat or the interface cannot be bound.
    org_kde_kwin_idle* m_idle = nullptr;
    org_kde_kwin_idle_timeout* m_timeout = nullptr;
};
