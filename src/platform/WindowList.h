#pragma once

#include <QList>

#include <optional>

// One on-screen window as the window list reports it. Bounds are in global points
// with y growing DOWNWARDS from the primary screen's top-left, as they arrive.
struct WindowInfo {
    qint64 ownerPid = 0;
    int layer = 0; // 0 for normal windows; docks, panels and above-layer windows are not 0
    // Absent when the list gave no usable numbers for the bounds.
    std::optional<double> x, y, width, height;
};

class WindowList {
public:
    virtual ~WindowList();
    // On-screen windows, front to back.
    virtual QList<WindowInfo> onScreenWindows() const = 0;
};
