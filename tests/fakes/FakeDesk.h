#pragma once

// The program's object graph over the fakes: the same DeskCore the program builds, handed
// scripted services instead of the Linux ones.

#include "FakeAppWindows.h"
#include "FakeAutomationQuery.h"
#include "FakeBrowserTabs.h"
#include "FakeCameras.h"
#include "FakeClock.h"
#include "FakeIdleTime.h"
#include "FakeImageSource.h"
#include "FakeLoginItem.h"
#include "FakeNotifications.h"
#include "FakePointer.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeScreens.h"
#include "FakeUpdaterFramework.h"
#include "FakeWindowList.h"
#include "FakeWindowManagerHints.h"
#include "FakeWorkspace.h"
#include "ScriptedRandom.h"
#include "guard/DeskCore.h"
#include "platform/Platform.h"

// Every platform service as a fake, owned here.
struct FakePlatform {
    FakePreferences preferences;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeWorkspace workspace;
    FakeAppWindows appWindows;
    FakeBrowserTabs tabs;
    FakeAutomationQuery automation;
    FakeWindowList windows;
    FakeScreens screens;
    FakeNotifications notifications;
    FakeCameras cameras;
    FakeUpdaterFramework updater;
    FakeImageSource images;
    FakeIdleTime idle;
    ScriptedRandom random;
    FakeLoginItem loginItem;
    FakeWindowManagerHints panelHints;
    FakePointer pointer;

    PlatformServices services() {
        PlatformServices p;
        p.preferences = &preferences;
        p.clock = &clock;
        p.scheduler = &scheduler;
        p.workspace = &workspace;
        p.appWindows = &appWindows;
        p.tabs = &tabs;
        p.automation = &automation;
        p.windows = &windows;
        p.screens = &screens;
        p.notifications = &notifications;
        p.cameras = &cameras;
        p.updater = &updater;
        p.images = &images;
        p.idle = &idle;
        p.random = &random;
        p.loginItem = &loginItem;
        p.panelHints = &panelHints;
        p.pointer = &pointer;
        return p;
    }
};

// The fakes and the graph over them. `prepare` runs before the graph is built, to seed the
// stored preferences the settings read when they are made.
struct FakeDesk {
    FakePlatform platform;
    DeskCore core;

    template <typename Prepare>
    explicit FakeDesk(Prepare prepare) : core((prepare(platform), platform.services())) {}
    FakeDesk() : core(platform.services()) {}
};
