/*
 * Works the session out in steps: WAYLAND_DISPLAY decides whether it is Wayland at all, then sway
 * and KWin are tried in that order and the first to respond names the compositor.
 */
#include "platform/linux/LinuxSession.h"

#include "platform/linux/wayland/SwayIpc.h"

#include <QDBusConnectionInterface>

LinuxSession LinuxSession::detect(const QProcessEnvironment& environment,
                                  QDBusConnection sessionBus) {
    LinuxSession session;
    session.wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (!session.wayland)
        return session;
    session.compositor = Compositor::other;
    const QString sway = environment.value(QStringLiteral("SWAYSOCK"));
    // A SWAYSOCK left behind by a sway that is gone gets no answer, so the search goes on to KWin.
    if (!sway.isEmpty() && SwayIpc(sway).request(SwayIpc::Type::getVersion)) {
        session.compositor = Compositor::sway;
        session.swaySocket = sway;
    } else if (sessionBus.isConnected() &&
               sessionBus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"))) {
        session.compositor = Compositor::kwin;
    }
    return session;
}
