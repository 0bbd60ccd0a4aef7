/*
 * Asks the X server of $DISPLAY for window properties over one connection, opened in the
 * constructor and closed in the destructor. The EWMH queries go through longs, which needs that
 * connection, so check that display is not null before calling them.
 */
#include "XDesk.h"

#include "Waiting.h"
#include "XServerSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

XDesk::XDesk() : display(XOpenDisplay(nullptr)) {}

XDesk::~XDesk() {
    if (display)
        XCloseDisplay(display);
}

unsigned long XDesk::atom(const char* name) const {
    return XInternAtom(display, name, False);
}

unsigned long XDesk::root() const {
    return DefaultRootWindow(display);
}

std::vector<unsigned long> XDesk::longs(unsigned long window, const char* property,
                                        unsigned long type) const {
    // Covers this connection's requests only: a change the window manager has yet to make can
    // still be absent.
    XSync(display, False);
    return windowLongs(display, window, atom(property), type);
}

unsigned long XDesk::activeWindow() const {
    const auto v = longs(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : v.front();
}

std::vector<unsigned long> XDesk::stacking() const {
    return longs(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

// In a list of 7, 9, 4, window 9 gives 1.
int XDesk::stackIndex(unsigned long window) const {
    const auto list = stacking();
    const auto it = std::find(list.begin(), list.end(), window);
    return it == list.end() ? -1 : int(it - list.begin());
}

bool XDesk::waitForWindowManager(int ms) const {
    return waitFor([&] { return !longs(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); },
                   ms);
}
