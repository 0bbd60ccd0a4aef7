#pragma once

#include "platform/IdleTime.h"

#include <QByteArray>

#include <memory>

class X11Connection;

// The X server's own idle counter (MIT-SCREEN-SAVER): real input through the server
// resets it, events sent to windows by other programs do not.
class XssIdleTime : public IdleTime {
public:
    // An empty name: the display Qt runs on, else $DISPLAY.
    explicit XssIdleTime(const QByteArray& displayName = {});
    ~XssIdleTime() override;

    double secondsSinceLastInput() const override;
    bool isAvailable() const { return m_available; }

private:
    std::unique_ptr<X11Connection> m_x;
    bool m_available = false;
};
