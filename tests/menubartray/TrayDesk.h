#pragma once

#include "FakeDesk.h"
#include "app/AppDelegate.h"
#include "app/DeskMenuBar.h"
#include "guard/DeskCore.h"
#include "guard/FocusSession.h"
#include "menubar/MenuBarController.h"
#include "menubar/view/MenuBar.h"
#include "menubar/view/MenuPanel.h"
#include "menubar/view/TrayStatusItem.h"
#include "model/DeskSettings.h"
#include "platform/linux/QtPointer.h"
#include "platform/linux/QtScreens.h"

#include <QStringList>

#include <memory>
#include <optional>

// The program's menu bar as the launch makes it (the delegate and its menu bar wiring), over
// fakes for everything but the screens and the pointer, which are the desktop's: for the
// programs that run on a desktop with a tray.
struct TrayDesk {
    PlatformServices services() {
        PlatformServices p = platform.services();
        p.screens = &screens;
        p.pointer = &pointer;
        return p;
    }

    // Made once the tray is known to be there.
    void connectMenuBar() {
        // The launch makes the updater before the status item.
        core.startUpdater();
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services::from(core));
        delegate->openSettings = [this](std::optional<QString> pane) {
            settingsOpened << pane.value_or(QStringLiteral("-"));
        };
        deskMenuBar = std::make_unique<DeskMenuBar>(*delegate, core);
        delegate->createStatusItem();
    }

    MenuBar& menuBar() const { return *deskMenuBar->menuBar(); }
    TrayStatusItem& tray() const { return menuBar().tray(); }
    PopoverWindow& popover() const { return menuBar().popover(); }
    MenuBarController& controller() const { return menuBar().controller(); }

    FakePlatform platform;
    QtScreens screens;
    QtPointer pointer;
    DeskCore core{services()};
    FakeScheduler& scheduler = platform.scheduler;
    DeskSettings& settings = core.settings();
    FocusSession& focus = core.focus();
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<DeskMenuBar> deskMenuBar;
    QStringList settingsOpened;
};
