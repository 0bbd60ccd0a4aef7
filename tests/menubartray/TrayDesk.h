#pragma once

#include "FakeClock.h"
#include "FakeDesk.h"
#include "FakeMenuBarViews.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "guard/FocusSession.h"
#include "menubar/FocusLength.h"
#include "menubar/MenuBarController.h"
#include "menubar/view/MenuPanel.h"
#include "menubar/view/TrayStatusItem.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <memory>

// The menu bar over fakes with the real tray item and popover, for the programs that run on
// a desktop with a tray.
struct TrayDesk {
    // The controller over the item and the popover; made once the tray is known to be there.
    void connectMenuBar() {
        controller = std::make_unique<MenuBarController>(
            MenuBarController::Services{settings, stats, focus, minutes, clock, scheduler, appFocus,
                                        [this] {
                                            return MenuPanelModel::Services{.settings = settings,
                                                                            .focus = focus,
                                                                            .stats = stats,
                                                                            .minutes = minutes,
                                                                            .clock = clock,
                                                                            .scheduler = scheduler};
                                        }},
            &tray, &popover);
        controller->guardStatus = [this] {
            return focus.isActive() ? GuardStatus::focus : GuardStatus::guarding;
        };
        popover.bind(controller.get());
        tray.bind(controller.get());
    }

    FakeDesk desk; // the cats' pictures
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePreferences store;
    FakeWorkspace workspace;
    FakeNotifications notifications;
    DeskStats stats{store, clock};
    DeskSettings settings{store};
    FocusSession focus{clock, scheduler, workspace, notifications, stats, settings};
    PanelMinutes minutes{store};
    FakeAppFocus appFocus;
    TrayStatusItem tray;
    PopoverWindow popover{[this] { return tray.anchor(); }};
    std::unique_ptr<MenuBarController> controller;
};
