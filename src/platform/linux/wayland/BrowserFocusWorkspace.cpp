#include "platform/linux/wayland/BrowserFocusWorkspace.h"

std::optional<RunningApp> frontmostOf(const XFront& x,
                                      const std::optional<FocusedBrowser>& reported) {
    if (x.windowActive)
        return x.app;
    if (reported)
        return RunningApp{reported->pid, reported->bundleID};
    return std::nullopt;
}

BrowserFocusWorkspace::BrowserFocusWorkspace(Workspace& x11, std::function<bool()> xWindowActive,
                                             BrowserFocusReports& reports, QObject* parent)
    : Workspace(parent), m_x11(x11), m_xWindowActive(std::move(xWindowActive)), m_reports(reports) {
    connect(&x11, &Workspace::appActivated, this, &BrowserFocusWorkspace::xActivated);
    connect(&reports, &BrowserFocusReports::focusChanged, this,
            &BrowserFocusWorkspace::reportsChanged);
    connect(&x11, &Workspace::didWake, this, &Workspace::didWake);
    connect(&x11, &Workspace::screensDidSleep, this, &Workspace::screensDidSleep);
    connect(&x11, &Workspace::screensDidWake, this, &Workspace::screensDidWake);
}

BrowserFocusWorkspace::~BrowserFocusWorkspace() = default;

std::optional<RunningApp> BrowserFocusWorkspace::frontmost() const {
    if (m_xWindowActive())
        return frontmostOf({true, m_x11.frontmost()}, std::nullopt);
    return frontmostOf({false, std::nullopt}, m_reports.focusedBrowser());
}

void BrowserFocusWorkspace::xActivated(const std::optional<RunningApp>& app) {
    // X11 letting go of its window is a Wayland window coming to the front: the browser's
    // word tells whose.
    if (m_xWindowActive())
        emit appActivated(app);
    else
        emit appActivated(frontmostOf({false, std::nullopt}, m_reports.focusedBrowser()));
}

void BrowserFocusWorkspace::reportsChanged() {
    // While an X window is in front the browsers' word changes nothing: a browser on Xwayland
    // is seen through X11.
    if (m_xWindowActive())
        return;
    emit appActivated(frontmostOf({false, std::nullopt}, m_reports.focusedBrowser()));
}
