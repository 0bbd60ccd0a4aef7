#pragma once

#include <QByteArray>

#include <vector>

// Xlib's own declaration, so that this header does not drag Xlib's macros along.
typedef struct _XDisplay Display;

// A test's own eyes on the X server of $DISPLAY: the root window's EWMH lists, through a
// connection of its own. Window and Atom as Xlib has them.
class XDesk {
public:
    XDesk();
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    unsigned long atom(const char* name) const;
    unsigned long root() const;
    // A 32-bit property as a list, after the server has done what was asked before.
    std::vector<unsigned long> longs(unsigned long window, const char* property,
                                     unsigned long type) const;
    unsigned long activeWindow() const;
    std::vector<unsigned long> stacking() const;
    // Where the window is in the stacking order, bottom first; -1 when it is not there.
    int stackIndex(unsigned long window) const;
    // Until the window manager names itself on the root window, for at most `ms`.
    bool waitForWindowManager(int ms) const;

    Display* display;
};
