#include "platform/linux/x11/X11WorkArea.h"

#include "platform/linux/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

std::optional<QRect> x11WorkArea(X11Connection& x) {
    if (!x.isOpen())
        return std::nullopt;
    const unsigned long desktop =
        x.firstLong(x.root(), x.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL).value_or(0);
    const auto areas = x.longs(x.root(), x.atom("_NET_WORKAREA"), XA_CARDINAL);
    if (!areas || areas->size() < 4 * (desktop + 1))
        return std::nullopt;
    // Cardinals, handed back as longs: x, y, width, height.
    const auto at = areas->begin() + long(4 * desktop);
    const QRect area{int(at[0]), int(at[1]), int(at[2]), int(at[3])};
    if (area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    return area;
}
