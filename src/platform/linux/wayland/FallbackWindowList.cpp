/*
 * Passes on the listed windows and appends a guessed one when the browser that reports the focus
 * has no chaseable window among them.
 */
#include "platform/linux/wayland/FallbackWindowList.h"

#include "platform/Screens.h"
#include "platform/linux/BrowserFocusReports.h"

namespace {

// The list's own test for a front window a chase can aim at.
bool isChaseable(const WindowInfo& w, qint64 pid) {
    // Width and height are optional, so a window without them fails here before they are read; one
    // of exactly 200 by 150 fails too.
    return w.ownerPid == pid && w.layer == 0 && w.width && w.height && *w.width > 200 &&
           *w.height > 150;
}

} // namespace

FallbackWindowList::FallbackWindowList(const WindowList& listed, const BrowserFocusReports& reports,
                                       const Screens& screens)
    : m_listed(listed), m_reports(reports), m_screens(screens) {}

std::optional<WindowInfo> FallbackWindowList::guessedWindow(qint64 pid, const Screens& screens) {
    const QList<ScreenInfo> all = screens.screens();
    const std::optional<ScreenInfo> main = screens.mainScreen();
    if (all.isEmpty() && !main)
        return std::nullopt;
    const ScreenInfo screen = main ? *main : all.first();
    const Rect primary = all.isEmpty() ? screen.frame : all.first().frame;
    // The main screen need not be the first. With a primary frame 1080 high from y 0 and a usable
    // area whose top edge is at 1050, the window's y is 1080 - 1050 = 30, below a 30 pixel panel.
    const Rect area = screen.visibleFrame;
    // The list's y grows downwards from the primary screen's top.
    return WindowInfo{pid,        0,          area.x - primary.x, primary.maxY() - area.maxY(),
                      area.width, area.height};
}

QList<WindowInfo> FallbackWindowList::onScreenWindows() const {
    QList<WindowInfo> windows = m_listed.onScreenWindows();
    const auto browser = m_reports.focusedBrowser();
    if (!browser || browser->pid <= 0)
        return windows;
    for (const WindowInfo& w : windows) {
        if (isChaseable(w, browser->pid))
            return windows;
    }
    if (auto guess = guessedWindow(browser->pid, m_screens))
        windows.append(*guess);
    return windows;
}
