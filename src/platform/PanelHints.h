#pragma once

#include <QRect>
#include <QtGlobal>

#include <optional>

// What the window manager should know about a panel beyond Qt's window flags.
struct PanelHints {
    bool allDesktops = true; // shown on every desktop
    bool skipTaskbar = true; // left out of the taskbar, the pager and window cycling
    // Kept above normal windows. Only ever added: a panel that leaves it out keeps whatever
    // stacking Qt's own flags give it.
    bool above = false;
    // Never given the keyboard focus, not even when it first shows.
    bool noFocus = false;
    friend bool operator==(const PanelHints&, const PanelHints&) = default;
};

// The window role (WM_WINDOW_ROLE) of our panels, which the window manager can pick them by:
// a panel's X window is made anew when its stacking changes, and a rule on its id would not
// follow it.
inline constexpr char kPanelWindowRole[] = "brisko-desk-panel";

// Puts those hints on one of our own windows, the way the desktop's window manager reads them.
class WindowManagerHints {
public:
    virtual ~WindowManagerHints();
    // For a window that is not mapped: the window manager reads them when it takes the window.
    virtual void beforeMap(quintptr window, PanelHints hints) = 0;
    // For a window the window manager has taken: asks it.
    virtual void whileMapped(quintptr window, PanelHints hints) = 0;
    // Whether a compositing manager runs, so that a see-through window is see-through and
    // not black.
    virtual bool compositing() = 0;
    // The window was moved or sized to `frame` (Qt's desktop coordinates, y down). For window
    // managers that place our windows themselves and take no window's own word for where it is.
    virtual void placed(quintptr window, const QRect& frame) {
        Q_UNUSED(window);
        Q_UNUSED(frame);
    }
    // Whether a mapped window of ours is moved and sized only through placed: such a window
    // manager answers a window's own request by putting it somewhere else.
    virtual bool placesMappedWindows() { return false; }
    // Whether the pointer's place is known only while it is over one of our own windows (our
    // windows on Xwayland under a Wayland compositor, which tells X nothing of the pointer over
    // its own windows). A panel then keeps taking the mouse where the cat is and reads the
    // pointer from its own events.
    virtual bool pointerOnlyOverOwnWindows() { return false; }
    // The part of the window that takes the mouse, in the window's own coordinates; none:
    // nowhere. For panels that set it themselves.
    virtual void setInputRegion(quintptr window, const std::optional<QRect>& region) {
        Q_UNUSED(window);
        Q_UNUSED(region);
    }
};
