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
#include "cat/CatPanelPlacement.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>

// A plan written out one step a line: "idle2 6.5", "idle", "walk to (930, 86) at 90",
// "call", "hop", "swat".
inline QString describe(const CatStep& step) {
    if (const auto* p = std::get_if<CatPose>(&step))
        return p->duration ? p->name + QLatin1Char(' ') + QString::number(*p->duration) : p->name;
    if (const auto* w = std::get_if<CatWalk>(&step))
        return QStringLiteral("%1 to (%2, %3) at %4")
            .arg(w->anim)
            .arg(w->to.x, 0, 'g', 12)
            .arg(w->to.y, 0, 'g', 12)
            .arg(w->speed, 0, 'g', 12);
    if (std::holds_alternative<CatCall>(step))
        return QStringLiteral("call");
    if (std::holds_alternative<CatHopToPerch>(step))
        return QStringLiteral("hop");
    return QStringLiteral("swat");
}

inline QStringList describe(const CatPlan& plan) {
    QStringList lines;
    for (const CatStep& step : plan)
        lines << describe(step);
    return lines;
}

// One cat on one 1440 by 900 screen (visible 1440 by 875), driven by the fake clock.
// The random source is scripted: every draw a test causes must be written down first.
// Tests read the cat through what it does: the renderer's plays, the stage, the watcher.
class CatFixture : public ::testing::Test {
protected:
    using Activity = CatActivity;
    using Pose = CatPose;
    using Walk = CatWalk;
    using Call = CatCall;
    using Plan = CatPlan;

    // The box the cat has until the page reports one, in renderer units.
    static constexpr Rect kFirstBox{-110, -250, 220, 250};

    CatFixture() {
        screens.add({0, 0, 1440, 900}, {0, 0, 1440, 875});
        workspace.setOwnPid(4242);
    }

    // A cat of the given size (320 makes one renderer unit one point).
    void makeCat(double catSize = 150) {
        prefs.seed(QStringLiteral("catSize"), catSize);
        settings = std::make_unique<DeskSettings>(prefs);
        // A stored size is held to the pickers' 110-280; a size beyond them is set.
        if (settings->catSize() != catSize)
            settings->setCatSize(catSize);
        stats = std::make_unique<DeskStats>(prefs, clock);
        geometry = std::make_unique<ScreenGeometry>(screens, windows);
        auto ownedStage = std::make_unique<FakeCatStage>();
        auto ownedWeb = std::make_unique<FakeCatRenderer>();
        stage = ownedStage.get();
        web = ownedWeb.get();
        web->clock = [this] { return clock.mediaTime(); };
        born = clock.mediaTime();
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
        for (int i = 0; i < 28 && lastPlayed() == "walk"; ++i)
            advance(0.5);
        ASSERT_EQ(cat->activity(), Activity::idle);
        ASSERT_EQ(lastPlayed(), "idle");
        web->clear();
    }

    void advance(double seconds) { scheduler.advance(seconds); }

    // The animation the page was told to play last: the running pose's, or that of the
    // walk, hop or swat under way.
    QString lastPlayed() const { return web->last().name; }
    // When the animation of that name was first played, by the media clock; NaN if never.
    double playedAt(const QString& name) const {
        for (const auto& p : web->plays)
            if (p.name == name)
                return p.at;
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Runs frames until the animation `name` is played (or the time is up); gives the time.
    double runUntilPlayed(const QString& name, double limit = 10) {
        const double start = clock.mediaTime();
        while (!web->names().contains(name) && clock.mediaTime() - start < limit)
            advance(0.004);
        return playedAt(name);
    }

    // Where the cat takes the mouse now, as long as the page has reported no other box.
    Rect hitRect() const {
        return CatPanelPlacement::hitRect(cat->anchor(), kFirstBox, settings->catSize() / 320);
    }
    Point onTheCat() const {
        const Rect r = hitRect();
        return {r.midX(), r.midY()};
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
    // The media time the cat was made, which is its first interaction.
    double born = 0;

    std::unique_ptr<DeskSettings> settings;
    std::unique_ptr<DeskStats> stats;
    std::unique_ptr<ScreenGeometry> geometry;
    FakeCatStage* stage = nullptr;
    FakeCatRenderer* web = nullptr;
    FakeCatWatcher* watcher = nullptr;
    std::unique_ptr<CatController> cat;
};
