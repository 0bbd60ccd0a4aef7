/*
 * Feeds fake platform services into the settings, stats, focus session, script and geometry, and
 * those into one watcher that a benchmark can tick or query directly.
 */
#pragma once

#include "guard/BrowserScript.h"
#include "guard/DriftWatcher.h"
#include "guard/FocusSession.h"
#include "guard/ScreenGeometry.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include "FakeAutomationQuery.h"
#include "FakeBrowserTabs.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeWindowList.h"
#include "FakeWorkspace.h"

// The guard loop and everything it reads, over the fakes, as the benchmarks measure it.
struct GuardObjects {
    FakeClock clock;
    // Members are built in declaration order and destroyed in reverse, so whatever an initializer
    // names must stay declared above it; the watcher comes last and goes first.
    FakeScheduler scheduler{clock};
    FakePreferences prefs;
    FakeWorkspace workspace;
    FakeBrowserTabs tabs;
    FakeAutomationQuery automation;
    FakeWindowList windows;
    FakeScreens screens;
    FakeNotifications notifications;
    DeskSettings settings{prefs};
    DeskStats stats{prefs, clock};
    FocusSession focus{clock, scheduler, workspace, notifications, stats, settings};
    BrowserScript script{tabs, automation, workspace, clock};
    ScreenGeometry geometry{screens, windows};
    DriftWatcher watcher{settings, stats, focus, script, geometry, workspace, scheduler, clock};
};
