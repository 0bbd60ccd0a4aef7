#pragma once

#include "platform/WindowList.h"

class BrowserFocusReports;
class Screens;

// Where the browser in front is, on a desktop that tells no Wayland window's place (GNOME's
// mutter tells none without a Shell extension): the windows the desktop does list, and, for a
// browser whose extension says it has the focus and whose window is not among them, a window
// guessed to fill the main screen's usable area. So the cat runs to the top of that screen,
// where a maximised browser has its tabs, and swats there.
class FallbackWindowList : public WindowList {
public:
    FallbackWindowList(const WindowList& listed, const BrowserFocusReports& reports,
                       const Screens& screens);

    QList<WindowInfo> onScreenWindows() const override;

    // The guessed window for that process, or none without a screen.
    static std::optional<WindowInfo> guessedWindow(qint64 pid, const Screens& screens);

private:
    const WindowList& m_listed;
    const BrowserFocusReports& m_reports;
    const Screens& m_screens;
};
