/*
 * Reads window properties over an Xlib connection separate from Qt's. Process-wide error handlers,
 * installed once, look a display up in g_ours to tell our errors from those of others. The
 * property readers all end in rawProperty, which expects m_mutex to be held: longs and bytes take
 * it, and firstLong, windowClass and isRemoteClient go through those two without locking, as the
 * mutex is not recursive. Once the connection is marked broken, it stays so and reads give none.
 */
#include "platform/linux/x11/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Xlib's error handler is one per process; ours answers for our own connections and
// hands everything else to whoever was installed before (Qt, or Xlib's default).
std::mutex g_registryMutex;
// Guarded by g_registryMutex; errors on a display not listed here go to the previous handler.
std::vector<Display*> g_ours;
XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previousIO = nullptr;
std::once_flag g_installOnce;

bool isOurs(Display* display) {
    std::lock_guard lock(g_registryMutex);
    return std::find(g_ours.begin(), g_ours.end(), display) != g_ours.end();
}

int onXError(Display* display, XErrorEvent* event) {
    if (isOurs(display))
        return 0; // a window that went away between two of our calls
    return g_previous ? g_previous(display, event) : 0;
}

// Xlib's default ends the process here; for our connections the exit handler below
// takes over instead.
int onXIOError(Display* display) {
    if (isOurs(display))
        return 0;
    return g_previousIO ? g_previousIO(display) : 0;
}

// Runs inside an Xlib call made with m_mutex held, so the flag is set without locking. Whoever
// made that call must test m_broken again before using its result.
void onIOErrorExit(Display*, void* userData) {
    // Returning here keeps the process alive; the connection is dead from now on.
    static_cast<X11Connection*>(userData)->markBroken();
}

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data)
            XFree(data);
    }
};

} // namespace

X11Connection::X11Connection(const QByteArray& displayName) {
    const QByteArray name = displayName.isEmpty() ? defaultDisplayName() : displayName;
    if (name.isEmpty())
        return;
    // Installing twice would save our own handler as the previous one, and an error on a foreign
    // display would then call itself without end.
    std::call_once(g_installOnce, [] {
        g_previous = XSetErrorHandler(onXError);
        g_previousIO = XSetIOErrorHandler(onXIOError);
    });
    m_display = XOpenDisplay(name.constData());
    if (!m_display)
        return;
    {
        std::lock_guard lock(g_registryMutex);
        g_ours.push_back(m_display);
    }
    // Set per display, unlike the two handlers above. Xlib keeps `this`, so the object must stay
    // at its address; it can be neither copied nor moved.
    XSetIOErrorExitHandler(m_display, onIOErrorExit, this);
    m_root = DefaultRootWindow(m_display);
}

X11Connection::~X11Connection() {
    if (!m_display)
        return;
    std::lock_guard lock(m_mutex);
    // Closing can still bring in late errors, so the display leaves g_ours only afterwards. The
    // registry lock also waits until then, as the error handler takes it itself and would
    // deadlock.
    XCloseDisplay(m_display);
    std::lock_guard registry(g_registryMutex);
    g_ours.erase(std::remove(g_ours.begin(), g_ours.end(), m_display), g_ours.end());
}

QByteArray X11Connection::defaultDisplayName() {
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Qt's own display goes before $DISPLAY, since the program may have been started on
        // another one.
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (Display* qtDisplay = x11->display())
                return QByteArray(XDisplayString(qtDisplay));
        }
    }
    return qgetenv("DISPLAY");
}

bool X11Connection::isOpen() const {
    std::lock_guard lock(m_mutex);
    return usable();
}

X11Connection::XId X11Connection::atom(const char* name) {
    std::lock_guard lock(m_mutex);
    // Known atoms are answered from the cache, even after the connection broke.
    for (const auto& [known, value] : m_atoms) {
        if (known == name)
            return value;
    }
    if (!usable())
        return 0;
    // False makes the server create the atom if no one has yet. A failure is not cached, so the
    // next call asks again.
    const Atom value = XInternAtom(m_display, name, False);
    if (m_broken || value == None)
        return 0;
    m_atoms.emplace_back(QByteArray(name), value);
    return value;
}

// The caller holds m_mutex. `count` is written only on success.
std::optional<QByteArray> X11Connection::rawProperty(XId window, XId property, XId type, int format,
                                                     long maxItems, unsigned long* count) {
    if (!usable() || window == 0 || property == 0)
        return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // The length is in 32-bit units whatever the format: 4096 lets through 4096 longs, but up to
    // 16384 bytes of a format-8 property. What lies beyond is left out.
    const int status = XGetWindowProperty(m_display, window, property, 0, maxItems, False, type,
                                          &actualType, &actualFormat, &items, &after, &raw);
    // Takes ownership before the checks, so that each early return frees the data too.
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    // A missing property still reports Success, with the type None; a window that is gone gives
    // another status, its error having been swallowed.
    if (m_broken || status != Success || actualType == None || actualFormat != format)
        return std::nullopt;
    if (type != AnyPropertyType && actualType != type)
        return std::nullopt;
    *count = items;
    // Xlib hands format-32 items back as longs.
    const size_t itemSize = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    // Three format-32 items are 24 bytes where a long has 8, although each carries only 32 bits of
    // value.
    return QByteArray(reinterpret_cast<const char*>(data.get()), qsizetype(items * itemSize));
}

std::optional<std::vector<unsigned long>> X11Connection::longs(XId window, XId property, XId type,
                                                               long maxItems) {
    std::lock_guard lock(m_mutex);
    unsigned long count = 0;
    const auto raw = rawProperty(window, property, type, 32, maxItems, &count);
    if (!raw)
        return std::nullopt;
    // A property that exists but is empty gives an empty vector, not none.
    std::vector<unsigned long> values(count);
    if (count > 0)
        std::memcpy(values.data(), raw->constData(), count * sizeof(long));
    return values;
}

std::optional<unsigned long> X11Connection::firstLong(XId window, XId property, XId type) {
    const auto values = longs(window, property, type, 1);
    if (!values || values->empty())
        return std::nullopt;
    return values->front();
}

std::optional<QByteArray> X11Connection::bytes(XId window, XId property) {
    std::lock_guard lock(m_mutex);
    unsigned long count = 0;
    return rawProperty(window, property, AnyPropertyType, 8, 4096, &count);
}

std::optional<X11Connection::WindowClass> X11Connection::windowClass(XId window) {
    const auto raw = bytes(window, XA_WM_CLASS);
    if (!raw)
        return std::nullopt;
    // Two NUL-terminated strings: the instance, then the class.
    const QList<QByteArray> parts = raw->split('\0');
    // "xterm\0XTerm\0" splits into xterm, XTerm and an empty rest. value() gives an empty string
    // where the second part is missing.
    WindowClass result;
    result.instance = parts.value(0);
    result.className = parts.value(1);
    if (result.instance.isEmpty() && result.className.isEmpty())
        return std::nullopt;
    return result;
}

// Every doubt counts as local: no property, an empty name, or a host name that can't be read.
bool X11Connection::isRemoteClient(XId window) {
    const auto machine = bytes(window, XA_WM_CLIENT_MACHINE);
    if (!machine)
        return false;
    char host[256] = {};
    // The last byte is held back, so the name ends in a NUL even when cut short.
    if (gethostname(host, sizeof host - 1) != 0)
        return false;
    const QByteArray local(host);
    const QByteArray remote = machine->split('\0').value(0);
    if (remote.isEmpty())
        return false;
    // One side may carry the domain and the other not.
    auto sameHost = [](const QByteArray& a, const QByteArray& b) {
        // "pc.lan" matches "pc", but "pc2" does not. Equality is tested first, so a name that
        // merely starts with the other is longer and the index is in range.
        return a == b || (a.startsWith(b) && a.at(b.size()) == '.');
    };
    // Tried both ways round, as either name may be the longer one.
    return !sameHost(local, remote) && !sameHost(remote, local);
}
