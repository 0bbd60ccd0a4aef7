#pragma once

#include "FakeCatRenderer.h"
#include "FakeCatStage.h"
#include "FakeCatWatcher.h"
#include "FakeClock.h"
#include "FakeIdleTime.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "FakeWorkspace.h"
#include "ScriptedRandom.h"
#include "cat/CatController.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <gtest/gtest.h>

#include <memory>

// One cat on one 1440 by 900 screen (visible 1440 by 875), driven by the fake clock.
// The random source is scripted: every draw a test causes must be written down first.
class CatFixture : public ::testing::Test {
protected:
    using Activity = CatController::Activity;
    using Pose = CatController::Pose;
    using Walk = CatController::Walk;
    using Call = CatController::Call;
    using Plan = CatController::Plan;

    CatFixture() {
        screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875});
        workspace.setOwnPid(4242);
    }

    // A cat of the given size (320 makes one renderer unit one point).
    void makeCat(double catSize = 150) {
        prefs.seed(QStringLiteral("catSize"), catSize);
        settings = std::make_unique<DeskSettings>(prefs);
        stats = std::make_unique<DeskStats>(prefs, clock);
        geometry = std::make_unique<ScreenGeometry>(screens, windows);
        auto ownedStage = std::make_unique<FakeCatStage>();
        auto ownedWeb = std::make_unique<FakeCatRenderer>();
        stage = ownedStage.get();
        web = ownedWeb.get();
        cat = std::make_unique<CatController>(
            CatController::Services{*settings, *stats, clock, scheduler, *randomSource, *geometry,
                                    screens, workspace, idle, [this] { return focusActive; }},
            std::move(ownedStage), std::move(ownedWeb));
        auto ownedWatcher = std::make_unique<FakeCatWatcher>();
        watcher = ownedWatcher.get();
        cat->setWatcher(std::move(ownedWatcher));
    }

    // A cat that has walked in and stands at its home, idle, long before its first decision.
    void makeSettledCat(double catSize = 150) {
        makeCat(catSize);
        for (int i = 0; i < 28 && std::holds_alternative<Walk>(*cat->step()); ++i)
            advance(0.5);
        ASSERT_EQ(cat->activity(), Activity::idle);
        ASSERT_FALSE(std::holds_alternative<Walk>(*cat->step()));
        web->clear();
    }

    void advance(double seconds) { scheduler.advance(seconds); }

    // The name and duration of the running pose, or empty when it is no pose.
    QString poseName() const {
        if (!cat->step())
            return {};
        if (const auto* pose = std::get_if<Pose>(&*cat->step()))
            return pose->name;
        return {};
    }

    // The interval of the frame timer that runs now.
    double timerInterval() const {
        double interval = -1;
        for (const auto& t : scheduler.timers())
            if (t.active)
                interval = t.interval;
        return interval;
    }
    int activeTimers() const {
        int n = 0;
        for (const auto& t : scheduler.timers())
            n += t.active ? 1 : 0;
        return n;
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePreferences prefs;
    FakeScreens screens;
    FakeWindowList windows;
    FakeWorkspace workspace;
    FakeIdleTime idle;
    ScriptedRandom random;
    // What the cat draws from; the script unless a test says otherwise before makeCat.
    RandomSource* randomSource = &random;
    bool focusActive = false;

    std::unique_ptr<DeskSettings> settings;
    std::unique_ptr<DeskStats> stats;
    std::unique_ptr<ScreenGeometry> geometry;
    FakeCatStage* stage = nullptr;
    FakeCatRenderer* web = nullptr;
    FakeCatWatcher* watcher = nullptr;
    std::unique_ptr<CatController> cat;
};
