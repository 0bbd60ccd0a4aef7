#pragma once

#include "platform/Workspace.h"
#include "platform/linux/BrowserFocusReports.h"

#include <functional>

// What X11 says is in front: whether a window is active at all, and whose it is.
struct XFront {
    bool windowActive = false;
    std::optional<RunningApp> app;
};

// The frontmost application in a Wayland session. While an X window is active (ours, or a
// program on Xwayland) X11 tells, as on an X11 desktop. While a native Wayland window has the
// focus Xwayland names none; then the browser whose extension says one of its windows has the
// focus is in front, and with no such word nothing is.
std::optional<RunningApp> frontmostOf(const XFront& x,
                                      const std::optional<FocusedBrowser>& reported);

// The desktop of a Wayland session: X11's workspace for everything but the frontmost
// application, which also comes from the browsers' focus reports. Every change of either is
// announced as an activation, just as X11's own.
class BrowserFocusWorkspace : public Workspace {
    Q_OBJECT
public:
    // `x11`: the workspace on Xwayland; `xWindowActive`: whether X11 names an active window now.
    BrowserFocusWorkspace(Workspace& x11, std::function<bool()> xWindowActive,
                          BrowserFocusReports& reports, QObject* parent = nullptr);
    ~BrowserFocusWorkspace() override;

    std::optional<RunningApp> frontmost() const override;
    qint64 ownPid() const override { return m_x11.ownPid(); }
    bool isInstalled(const QString& bundleID) const override { return m_x11.isInstalled(bundleID); }
    bool openUrl(const QUrl& url, const std::optional<QString>& bundleID = {}) override {
        return m_x11.openUrl(url, bundleID);
    }
    bool launch(const QString& bundleID) override { return m_x11.launch(bundleID); }

private:
    void xActivated(const std::optional<RunningApp>& app);
    void reportsChanged();

    Workspace& m_x11;
    std::function<bool()> m_xWindowActive;
    BrowserFocusReports& m_reports;
};
