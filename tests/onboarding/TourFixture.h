#pragma once

#include "FakeDesk.h"
#include "FakeLoginItem.h"
#include "guard/FocusSession.h"
#include "guard/WindowHooks.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourFlow.h"
#include "platform/DefaultBrowser.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The hooks as the launch would set them, recording what the windows asked.
class RecordingHooks : public WindowHooks {
public:
    void practiceOn(const Rect& window) override { practiced.push_back(window); }
    void onboardingClosed() override { ++closedCalls; }
    GuardStatus guardStatus() override { return status; }
    void guardChanged() override { ++guardChanges; }

    std::vector<Rect> practiced;
    int closedCalls = 0;
    int guardChanges = 0;
    GuardStatus status = GuardStatus::guarding;
};

class FakeDefaultBrowser : public DefaultBrowser {
public:
    std::optional<DefaultWebHandler> httpsHandler() const override { return handler; }
    std::optional<DefaultWebHandler> handler;
};

// A welcome window that records what its controller asked; closing it sends the notice the
// way the real one does, from inside its close handler.
class FakeWelcomeWindow : public WelcomeWindowPort {
public:
    struct Log {
        int presents = 0;
        int fronts = 0;
        int closes = 0;
        bool released = false;
        bool closingWhenReleased = false;
    };
    FakeWelcomeWindow(OnboardingWindow& controller, std::shared_ptr<Log> log)
        : m_controller(controller), m_log(std::move(log)) {}
    void present() override { ++m_log->presents; }
    void bringToFront() override { ++m_log->fronts; }
    std::optional<Rect> frame() const override { return frameOnScreen; }
    void close() override {
        ++m_log->closes;
        // Raised for the length of the notice, so that release() can tell whether it was called
        // from inside it.
        m_closing = true;
        m_controller.windowWillClose();
        m_closing = false;
    }
    // Hands the object to the graveyard, so the caller must have let go of its own pointer.
    // Deleting here instead would leave close() writing m_closing into freed memory once the
    // notice returns.
    void release() override {
        m_log->released = true;
        m_log->closingWhenReleased = m_closing;
        // Freed later, as the real one is.
        graveyard.emplace_back(this);
    }
    static inline std::vector<std::unique_ptr<FakeWelcomeWindow>> graveyard;

    std::optional<Rect> frameOnScreen = Rect{100, 200, 760, 640};

private:
    OnboardingWindow& m_controller;
    std::shared_ptr<Log> m_log;
    bool m_closing = false;
};

// The desk over the fakes, with a welcome window controller whose windows are fakes.
struct TourFixture : ::testing::Test {
    FakeDesk desk;
    FakeLoginItem login;
    RecordingHooks hooks;
    std::vector<std::shared_ptr<FakeWelcomeWindow::Log>> windows;
    std::vector<TourFlow*> flows;
    // Declared after the fakes and the lists because it is built with references to them and so
    // has to be destroyed first.
    OnboardingWindow controller{{desk.core.settings(), hooks, &desk.platform.appWindows, &login},
                                [this](OnboardingWindow& c, TourFlow& flow) {
                                    windows.push_back(std::make_shared<FakeWelcomeWindow::Log>());
                                    flows.push_back(&flow);
                                    return std::make_unique<FakeWelcomeWindow>(c, windows.back());
                                }};

    DeskSettings& settings() { return desk.core.settings(); }
    DeskStats& stats() { return desk.core.stats(); }
    // Only for use while a window is open: the pointer isn't checked.
    TourFlow& flow() { return *controller.flow(); }

    // The graveyard is static and would carry windows over from one test to the next, spoiling
    // counts of it.
    TourFixture() { FakeWelcomeWindow::graveyard.clear(); }
    ~TourFixture() override { FakeWelcomeWindow::graveyard.clear(); }
};
