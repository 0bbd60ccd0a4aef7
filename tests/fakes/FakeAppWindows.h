#pragma once

#include "platform/Workspace.h"

// Our own windows: whether a titled one is visible, and how often we came to the front.
class FakeAppWindows : public AppWindows {
public:
    bool hasVisibleTitledWindow() const override { return m_titledVisible; }
    void activateApp() override { ++m_activations; }

    void setHasVisibleTitledWindow(bool visible) { m_titledVisible = visible; }
    int activations() const { return m_activations; }

private:
    bool m_titledVisible = false;
    int m_activations = 0;
};
