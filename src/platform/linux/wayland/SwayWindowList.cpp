/*
 * Turns sway's layout tree into a flat list of the visible windows, the one in front first.
 * onScreenWindows asks sway for the tree on every call and keeps nothing between calls, so it may
 * block for as long as the IPC request waits. fromTree then has collect gather the views in tree
 * order and sorts them into three groups. The origin of the primary screen is taken off each
 * position on the way.
 */
#include "platform/linux/wayland/SwayWindowList.h"

#include "platform/linux/wayland/SwayIpc.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

namespace {

struct View {
    WindowInfo info;
    bool focused = false;
    bool floating = false;
};

// Walks depth first, a node before its children and tiled children before floating ones;
// fromTree's stacking order rests on this. The origin is handed down unchanged, since sway gives
// each rect in layout coordinates, not relative to the parent.
void collect(const QJsonObject& node, QList<View>& views, QPointF origin) {
    const QString type = node.value(QLatin1String("type")).toString();
    const bool isView = (type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
                        node.value(QLatin1String("pid")).toInteger(0) > 0;
    // Containers of windows on a workspace no output shows are not on the screen.
    if (isView && node.value(QLatin1String("visible")).toBool(false)) {
        const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
        View view;
        view.info.ownerPid = node.value(QLatin1String("pid")).toInteger();
        view.info.layer = 0;
        // A missing or non-numeric key leaves the field empty, so that it is not mistaken for a
        // real 0.
        const auto number = [&](const char* key) -> std::optional<double> {
            const QJsonValue v = rect.value(QLatin1String(key));
            return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
        };
        view.info.x = number("x");
        view.info.y = number("y");
        view.info.width = number("width");
        view.info.height = number("height");
        // With the primary screen at x 1920, a window at 2000 becomes 80 and one at 100 becomes
        // -1820.
        if (view.info.x)
            *view.info.x -= origin.x();
        if (view.info.y)
            *view.info.y -= origin.y();
        view.focused = node.value(QLatin1String("focused")).toBool(false);
        view.floating = type == QLatin1String("floating_con");
        views.append(view);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const QJsonArray list = node.value(QLatin1String(children)).toArray();
        for (const QJsonValue& child : list)
            collect(child.toObject(), views, origin);
    }
}

} // namespace

SwayWindowList::SwayWindowList(SwayIpc& ipc, std::function<QPointF()> primaryOrigin)
    : m_ipc(ipc), m_primaryOrigin(std::move(primaryOrigin)) {
    if (!m_primaryOrigin) {
        // Worked out at each call, so a later change of primary screen counts.
        m_primaryOrigin = [] {
            const QScreen* primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
            return primary ? QPointF(primary->geometry().topLeft()) : QPointF();
        };
    }
}

SwayWindowList::~SwayWindowList() = default;

QList<WindowInfo> SwayWindowList::fromTree(const QJsonObject& tree, QPointF primaryOrigin) {
    QList<View> views;
    collect(tree, views, primaryOrigin);
    // The focused window first; then the floating ones, which sway draws over the tiled ones,
    // the later above the earlier; then the tiled ones, which do not overlap.
    QList<WindowInfo> focused;
    QList<WindowInfo> floating;
    QList<WindowInfo> tiled;
    // Floating A, then floating B, tiled C and focused D come out as D, B, A, C.
    for (const View& view : views) {
        if (view.focused)
            focused.append(view.info);
        else if (view.floating)
            floating.prepend(view.info);
        else
            tiled.append(view.info);
    }
    return focused + floating + tiled;
}

QList<WindowInfo> SwayWindowList::onScreenWindows() const {
    const auto tree = m_ipc.request(SwayIpc::Type::getTree);
    // No answer looks the same to the caller as a screen without windows.
    if (!tree || !tree->isObject())
        return {};
    return fromTree(tree->object(), m_primaryOrigin());
}
