#pragma once

#include "platform/Pointer.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

// The pointer's place as Xwayland tells it. A Wayland compositor tells X where the pointer is
// only while it is over an X window; over the compositor's own windows X keeps the last place
// it saw. So the place counts only while the pointer is over one of our own windows, as their
// enter and leave events tell.
class XwaylandPointer : public QObject, public Pointer {
public:
    XwaylandPointer();
    ~XwaylandPointer() override;

    std::optional<Point> position() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> m_over;
};
