#pragma once

#include "platform/PanelHints.h"

#include <QList>

#include <utility>

// Records the hints each window was given; the compositor is there when the test says so.
class FakeWindowManagerHints : public WindowManagerHints {
public:
    void beforeMap(quintptr window, PanelHints hints) override {
        unmapped.push_back({window, hints});
    }
    void whileMapped(quintptr window, PanelHints hints) override {
        mapped.push_back({window, hints});
    }
    bool compositing() override { return compositor; }

    QList<std::pair<quintptr, PanelHints>> unmapped;
    QList<std::pair<quintptr, PanelHints>> mapped;
    bool compositor = false;
};
