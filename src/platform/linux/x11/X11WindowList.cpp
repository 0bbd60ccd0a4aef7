#include "platform/linux/x11/X11WindowList.h"

#include "platform/linux/x11/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace {

bool qtRunsOn(const QByteArray& displayName) {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return displayName.isEmpty() || displayName == X11Connection::defaultDisplayName();
}

struct Place {
    int x = 0; // the client area's top-left on the root window
    int y = 0;
    int width = 0;
    int height = 0;
};

std::optional<Place> viewablePlace(X11Connection& x, unsigned long window) {
    const auto place = x.call([window](Display* display) -> std::optional<Place> {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable)
            return std::nullopt;
        int rootX = 0;
        int rootY = 0;
        Window child = None;
        if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX,
                                   &rootY, &child))
            return std::nullopt;
        return Place{rootX, rootY, attributes.width, attributes.height};
    });
    return place ? *place : std::nullopt;
}

bool contains(const std::optional<std::vector<unsigned long>>& atoms, unsigned long atom) {
    return atoms && atom != 0 && std::find(atoms->begin(), atoms->end(), atom) != atoms->end();
}

} // namespace

X11WindowList::X11WindowList(X11WindowListOptions options)
    : m_options(std::move(options)), m_x(std::make_unique<X11Connection>(m_options.displayName)) {
    const bool fromQt = qtRunsOn(m_options.displayName);
    if (!m_options.primaryOrigin) {
        m_options.primaryOrigin = [fromQt] {
            // Qt keeps screen positions in device pixels and scales only their sizes.
            const QScreen* primary = fromQt ? QGuiApplication::primaryScreen() : nullptr;
            return primary ? QPointF(primary->geometry().topLeft()) : QPointF();
        };
    }
    if (!m_options.pixelRatio) {
        m_options.pixelRatio = [fromQt] {
            const QScreen* primary = fromQt ? QGuiApplication::primaryScreen() : nullptr;
            return primary ? primary->devicePixelRatio() : 1.0;
        };
    }
}

X11WindowList::~X11WindowList() = default;

QList<WindowInfo> X11WindowList::onScreenWindows() const {
    QList<WindowInfo> list;
    if (!m_x->isOpen())
        return list;
    X11Connection& x = *m_x;
    const unsigned long root = x.root();
    const auto stacking = x.longs(root, x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (!stacking)
        return list;
    const auto currentDesktop = x.firstLong(root, x.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);

    const unsigned long pidAtom = x.atom("_NET_WM_PID");
    const unsigned long desktopAtom = x.atom("_NET_WM_DESKTOP");
    const unsigned long stateAtom = x.atom("_NET_WM_STATE");
    const unsigned long hidden = x.atom("_NET_WM_STATE_HIDDEN");
    const unsigned long above = x.atom("_NET_WM_STATE_ABOVE");
    const unsigned long typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
    const unsigned long normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const unsigned long dialog = x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const unsigned long dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const unsigned long desktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const unsigned long extentsAtom = x.atom("_NET_FRAME_EXTENTS");
    constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

    const QPointF origin = m_options.primaryOrigin();
    double ratio = m_options.pixelRatio();
    if (!(ratio > 0))
        ratio = 1.0;

    // Bottom to top on the wire; the caller wants the front first.
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        const unsigned long window = *it;
        const auto pid = x.firstLong(window, pidAtom, XA_CARDINAL);
        if (!pid || *pid == 0 || x.isRemoteClient(window))
            continue;
        const auto onDesktop = x.firstLong(window, desktopAtom, XA_CARDINAL);
        if (onDesktop && currentDesktop && *onDesktop != kAllDesktops &&
            *onDesktop != *currentDesktop)
            continue;
        const auto states = x.longs(window, stateAtom, XA_ATOM);
        if (contains(states, hidden))
            continue;
        const auto types = x.longs(window, typeAtom, XA_ATOM);
        if (contains(types, desktop))
            continue;

        int layer = kNormalLayer;
        // The first type in the list is the preferred one.
        const unsigned long type = types && !types->empty() ? types->front() : normal;
        if (type == dock)
            layer = kDockLayer;
        else if (type != normal && type != dialog)
            layer = kFloatingLayer;
        if (layer == kNormalLayer && contains(states, above))
            layer = kFloatingLayer;

        const auto place = viewablePlace(x, window);
        if (!place)
            continue; // unmapped, or gone since the list was read
        auto extents = x.longs(window, extentsAtom, XA_CARDINAL, 4);
        if (!extents || extents->size() != 4)
            extents = std::vector<unsigned long>(4, 0);
        const double left = double((*extents)[0]);
        const double right = double((*extents)[1]);
        const double top = double((*extents)[2]);
        const double bottom = double((*extents)[3]);

        WindowInfo info;
        info.ownerPid = qint64(*pid);
        info.layer = layer;
        info.x = (place->x - left - origin.x()) / ratio;
        info.y = (place->y - top - origin.y()) / ratio;
        info.width = (place->width + left + right) / ratio;
        info.height = (place->height + top + bottom) / ratio;
        list.append(info);
    }
    return list;
}
