#pragma once

#include "platform/WindowList.h"

// On-screen windows set by hand, front to back, y growing downwards as the platform gives them.
class FakeWindowList : public WindowList {
public:
    QList<WindowInfo> onScreenWindows() const override {
        ++m_reads;
        return m_windows;
    }

    void setWindows(const QList<WindowInfo>& windows) { m_windows = windows; }
    void add(const WindowInfo& window) { m_windows.push_back(window); }
    // A normal window (layer 0) of that process.
    void add(qint64 pid, double x, double y, double width, double height) {
        m_windows.push_back({pid, 0, x, y, width, height});
    }
    void clear() { m_windows.clear(); }
    int reads() const { return m_reads; }

private:
    QList<WindowInfo> m_windows;
    mutable int m_reads = 0;
};
