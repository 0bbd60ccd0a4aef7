#pragma once

#include "platform/Screens.h"

// Screens set by hand, in y-up global points; the first is the primary. The main screen
// is the one set with setMain(), else the primary, unless cleared with setNoMain().
class FakeScreens : public Screens {
public:
    QList<ScreenInfo> screens() const override { return m_screens; }
    std::optional<ScreenInfo> mainScreen() const override {
        if (m_noMain)
            return std::nullopt;
        if (m_main)
            return m_main;
        if (m_screens.isEmpty())
            return std::nullopt;
        return m_screens.first();
    }

    void setScreens(const QList<ScreenInfo>& screens) { m_screens = screens; }
    void add(const Rect& frame, const Rect& visible) { m_screens.push_back({frame, visible}); }
    void add(const Rect& frame) { m_screens.push_back({frame, frame}); }
    void clear() { m_screens.clear(); }
    // The main screen need not be in the list: the platform can report one without the other.
    void setMain(const std::optional<ScreenInfo>& main) {
        m_main = main;
        m_noMain = false;
    }
    void setNoMain() {
        m_main.reset();
        m_noMain = true;
    }

private:
    QList<ScreenInfo> m_screens;
    std::optional<ScreenInfo> m_main;
    bool m_noMain = false;
};
