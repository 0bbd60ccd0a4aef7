#include "platform/linux/wayland/SwayPanelHints.h"

#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/x11/X11PanelHints.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcSwayPanel, "brisko.sway.panel", QtWarningMsg)

namespace {

// Long after sway has taken the X requests of the last move.
constexpr int kSettleMs = 150;
// Enough for a few rounds of sway's answer racing Qt's; a refused place is then left be.
constexpr int kMaxRetries = 6;

QString criteria(quintptr window) {
    return QStringLiteral("[id=%1]").arg(quint64(window));
}

// Every panel of this program, whichever X window it has now.
QString panelCriteria(qint64 pid) {
    return QStringLiteral("[pid=%1 window_role=\"^%2$\"]")
        .arg(pid)
        .arg(QLatin1String(kPanelWindowRole));
}

QString placing(PanelHints hints) {
    return QStringLiteral("floating enable, border none, sticky %1")
        .arg(hints.allDesktops ? QLatin1String("enable") : QLatin1String("disable"));
}

} // namespace

SwayPanelHints::SwayPanelHints(SwayIpc& ipc) : m_ipc(ipc) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    QObject::connect(&m_settle, &QTimer::timeout, [this] { settle(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

SwayPanelHints::~SwayPanelHints() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

QStringList SwayPanelHints::rulesBeforeMap(qint64 pid, PanelHints hints) {
    // A window sway takes later is placed by whileMapped; these keep it from being tiled and
    // focused when it first maps. A panel never takes the focus, whatever Qt's flags say: sway
    // does not read them.
    return {QStringLiteral("for_window %1 %2").arg(panelCriteria(pid), placing(hints)),
            QStringLiteral("no_focus %1").arg(panelCriteria(pid))};
}

QString SwayPanelHints::commandsWhileMapped(quintptr window, PanelHints hints) {
    return criteria(window) + QLatin1Char(' ') + placing(hints);
}

QString SwayPanelHints::moveCommand(quintptr window, const QRect& frame, bool resized) {
    QString command = criteria(window);
    if (resized)
        command += QStringLiteral(" resize set width %1 px height %2 px,")
                       .arg(frame.width())
                       .arg(frame.height());
    return command +
           QStringLiteral(" move absolute position %1 px %2 px").arg(frame.x()).arg(frame.y());
}

QString SwayPanelHints::placeOnMap(quintptr window, const QRect& frame) {
    return QStringLiteral("for_window %1 move absolute position %2 px %3 px")
        .arg(criteria(window))
        .arg(frame.x())
        .arg(frame.y());
}

void SwayPanelHints::beforeMap(quintptr window, PanelHints hints) {
    if (!window)
        return;
    // Waits for sway's answers: the rules must be in place before the window maps. Each goes
    // on its own, as for_window takes the rest of its line for its command.
    if (!m_rulesGiven.contains(hints)) {
        m_rulesGiven.append(hints);
        for (const QString& rule : rulesBeforeMap(QCoreApplication::applicationPid(), hints))
            m_ipc.request(SwayIpc::Type::runCommand, rule.toUtf8());
    }
    // sway maps a floating window in the middle of the screen: this one shows where it is put
    // from its first frame on.
    const auto frame = m_frames.constFind(window);
    if (frame != m_frames.cend())
        m_ipc.request(SwayIpc::Type::runCommand, placeOnMap(window, *frame).toUtf8());
}

void SwayPanelHints::whileMapped(quintptr window, PanelHints hints) {
    if (!window)
        return;
    m_ipc.command(commandsWhileMapped(window, hints));
    // A window sway has just taken sits where sway put it, not where we asked.
    const auto frame = m_frames.constFind(window);
    if (frame != m_frames.cend()) {
        m_ipc.command(moveCommand(window, *frame, true));
        m_retries.remove(window);
        unsettle(window);
    }
}

void SwayPanelHints::placed(quintptr window, const QRect& frame) {
    if (!window)
        return;
    const auto known = m_frames.constFind(window);
    const bool resized = known == m_frames.cend() || known->size() != frame.size();
    if (known != m_frames.cend() && *known == frame)
        return;
    m_frames.insert(window, frame);
    qCDebug(lcSwayPanel) << "placed" << window << frame;
    m_ipc.command(moveCommand(window, frame, resized));
    m_retries.remove(window);
    unsettle(window);
}

void SwayPanelHints::unsettle(quintptr window) {
    m_unsettled.insert(window);
    m_settle.start();
}

void SwayPanelHints::settle() {
    for (const quintptr window : std::as_const(m_unsettled)) {
        const auto frame = m_frames.constFind(window);
        if (frame == m_frames.cend())
            continue;
        // sway answers a window's own request by centring it behind the back of its own idea
        // of the window's place: a move to where sway thinks it already is does nothing. A
        // window seen elsewhere goes a pixel off first, and to its place when seen there.
        const QRect nudged = frame->translated(0, 1);
        const auto seen = m_seen.constFind(window);
        const bool stale = seen != m_seen.cend() && *seen != *frame && *seen != nudged;
        qCDebug(lcSwayPanel) << "said again" << window << (stale ? nudged : *frame);
        m_ipc.command(moveCommand(window, stale ? nudged : *frame, true));
    }
    m_unsettled.clear();
}

void SwayPanelHints::seenAt(quintptr window, const QRect& frame) {
    const auto wanted = m_frames.constFind(window);
    if (wanted == m_frames.cend())
        return;
    m_seen.insert(window, frame);
    if (*wanted == frame)
        return;
    qCDebug(lcSwayPanel) << "seen at" << window << frame << "put at" << *wanted;
    int& retries = m_retries[window];
    if (retries >= kMaxRetries)
        return;
    ++retries;
    unsettle(window);
}

bool SwayPanelHints::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
        return false;
    // sway takes our windows as they are, children of the root: their place is the root's.
    const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    seenAt(configure->window,
           QRect(configure->x, configure->y, configure->width, configure->height));
    return false;
}

void SwayPanelHints::setInputRegion(quintptr window, const std::optional<QRect>& region) {
    // For Xwayland's own picking between our windows; sway itself goes by the whole window.
    X11PanelHints::setInputRegion(window, region);
}
