#pragma once

#include "platform/linux/BrowserFocusReports.h"

// The browsers' focus reports set by hand; each change is announced as the real ones are.
class FakeBrowserFocusReports : public BrowserFocusReports {
public:
    std::optional<FocusedBrowser> focusedBrowser() const override { return m_focused; }

    void report(const std::optional<FocusedBrowser>& focused) {
        m_focused = focused;
        emit focusChanged();
    }

private:
    std::optional<FocusedBrowser> m_focused;
};
