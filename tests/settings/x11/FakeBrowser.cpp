// A stand-in for a browser on the test's desktop: one window of class "Chromium" with its
// process id, mapped as a browser's first window is, and a line on each output. It lives
// until it is ended or the X server goes.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <unistd.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    printf("chromium: a line on its output\n");
    fprintf(stderr, "chromium: a line on its errors\n");
    fflush(stdout);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 640, 480, 0, 0, 0x3060c0);
    char name[] = "chromium";
    char type[] = "Chromium";
    XClassHint classes = {name, type};
    XSetClassHint(display, window, &classes);
    XStoreName(display, window, "Chromium");
    const long pid = long(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
