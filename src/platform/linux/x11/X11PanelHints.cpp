#include "platform/linux/x11/X11PanelHints.h"

#include "platform/linux/x11/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
constexpr long kRemove = 0;
constexpr long kAdd = 1;
constexpr long kFromApplication = 1;

// Our own connection: a window that goes away under us costs an ignored error, not the process.
X11Connection* connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    static X11Connection x11;
    return x11.isOpen() ? &x11 : nullptr;
}

void sendToRoot(X11Connection& x11, Window window, Atom message, long l0, long l1, long l2) {
    x11.call([&](Display* display) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = message;
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = kFromApplication;
        XSendEvent(display, x11.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        return true;
    });
}

} // namespace

namespace X11PanelHints {

void beforeMap(quintptr window, PanelHints hints) {
    X11Connection* x11 = connection();
    if (!x11 || window == 0)
        return;
    const Atom state = x11->atom("_NET_WM_STATE");
    const Atom desktop = x11->atom("_NET_WM_DESKTOP");
    const Atom sticky = x11->atom("_NET_WM_STATE_STICKY");
    const Atom skipTaskbar = x11->atom("_NET_WM_STATE_SKIP_TASKBAR");
    const Atom skipPager = x11->atom("_NET_WM_STATE_SKIP_PAGER");
    // Stacking states left over from an earlier mapping would fight the ones Qt adds now.
    const Atom stale[] = {sticky,
                          skipTaskbar,
                          skipPager,
                          x11->atom("_NET_WM_STATE_ABOVE"),
                          x11->atom("_NET_WM_STATE_BELOW"),
                          x11->atom("_NET_WM_STATE_STAYS_ON_TOP")};

    std::vector<unsigned long> atoms =
        x11->longs(window, state, XA_ATOM).value_or(std::vector<unsigned long>{});
    atoms.erase(std::remove_if(atoms.begin(), atoms.end(),
                               [&](unsigned long a) {
                                   return std::find(std::begin(stale), std::end(stale), a) !=
                                          std::end(stale);
                               }),
                atoms.end());
    if (hints.allDesktops)
        atoms.push_back(sticky);
    if (hints.skipTaskbar) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    if (hints.above)
        atoms.push_back(x11->atom("_NET_WM_STATE_ABOVE"));
    const Atom userTime = x11->atom("_NET_WM_USER_TIME");

    x11->call([&](Display* display) {
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
        if (hints.allDesktops) {
            const unsigned long all = kAllDesktops;
            XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&all), 1);
        } else {
            XDeleteProperty(display, window, desktop);
        }
        if (hints.noFocus) {
            // A user time of 0 asks the window manager not to focus the window as it maps it;
            // the input hint keeps it from ever taking the keyboard.
            const unsigned long never = 0;
            XChangeProperty(display, window, userTime, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&never), 1);
            XWMHints* wm = XGetWMHints(display, window);
            XWMHints fresh{};
            XWMHints* use = wm ? wm : &fresh;
            use->flags |= InputHint;
            use->input = False;
            XSetWMHints(display, window, use);
            if (wm)
                XFree(wm);
        }
        // Done before Qt's own connection maps the window.
        XSync(display, False);
        return true;
    });
}

void whileMapped(quintptr window, PanelHints hints) {
    X11Connection* x11 = connection();
    if (!x11 || window == 0)
        return;
    const Atom state = x11->atom("_NET_WM_STATE");
    const long taskbar = hints.skipTaskbar ? kAdd : kRemove;
    sendToRoot(*x11, window, state, taskbar, long(x11->atom("_NET_WM_STATE_SKIP_TASKBAR")),
               long(x11->atom("_NET_WM_STATE_SKIP_PAGER")));
    sendToRoot(*x11, window, state, hints.allDesktops ? kAdd : kRemove,
               long(x11->atom("_NET_WM_STATE_STICKY")), 0);
    long onDesktop = long(kAllDesktops);
    if (!hints.allDesktops) {
        const auto current =
            x11->firstLong(x11->root(), x11->atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
        onDesktop = long(current.value_or(0));
    }
    sendToRoot(*x11, window, x11->atom("_NET_WM_DESKTOP"), onDesktop, kFromApplication, 0);
    if (hints.above)
        sendToRoot(*x11, window, state, kAdd, long(x11->atom("_NET_WM_STATE_ABOVE")), 0);
    x11->call([](Display* display) {
        XFlush(display);
        return true;
    });
}

bool compositing() {
    X11Connection* x11 = connection();
    if (!x11)
        return false;
    const auto owner = x11->call([](Display* display) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
        return XGetSelectionOwner(display, XInternAtom(display, name.constData(), False));
    });
    return owner && *owner != None;
}

} // namespace X11PanelHints

void X11WindowManagerHints::beforeMap(quintptr window, PanelHints hints) {
    X11PanelHints::beforeMap(window, hints);
}

void X11WindowManagerHints::whileMapped(quintptr window, PanelHints hints) {
    X11PanelHints::whileMapped(window, hints);
}

bool X11WindowManagerHints::compositing() {
    return X11PanelHints::compositing();
}

void X11PanelHints::setInputRegion(quintptr window, const std::optional<QRect>& region) {
    X11Connection* x11 = connection();
    if (!x11 || window == 0)
        return;
    x11->call([&](Display* display) {
        XRectangle rect{};
        int count = 0;
        if (region && region->width() > 0 && region->height() > 0) {
            rect = {short(region->x()), short(region->y()), ushort(region->width()),
                    ushort(region->height())};
            count = 1;
        }
        XShapeCombineRectangles(display, Window(window), ShapeInput, 0, 0, &rect, count, ShapeSet,
                                Unsorted);
        XFlush(display);
        return true;
    });
}

void X11WindowManagerHints::setInputRegion(quintptr window, const std::optional<QRect>& region) {
    X11PanelHints::setInputRegion(window, region);
}
