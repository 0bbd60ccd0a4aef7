#pragma once

#include "platform/DefaultBrowser.h"

#include <QStringList>

// The desktop's default browser as GIO reads it: the https handler of the user's and the
// system's mimeapps.list, and that handler's desktop entry.
class GioDefaultBrowser : public DefaultBrowser {
public:
    std::optional<DefaultWebHandler> httpsHandler() const override;
    // The handler of one desktop entry ("chromium.desktop"); none when there is no such entry.
    static std::optional<DefaultWebHandler> handlerForEntry(const QString& desktopID);
    // The table browser that a desktop entry starts: its command line split as the desktop
    // entry standard says, read past env and its variables and through the usual
    // wrappers (firejail, snap, flatpak); the entry's own name when that says no more.
    static std::optional<QString> bundleIDForCommand(const QStringList& arguments,
                                                     const QString& desktopID = {});
};
