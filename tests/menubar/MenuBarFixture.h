/*
 * Wires real settings, stats, focus session and panel minutes to a fake clock, scheduler and
 * preference store, so that tests of the controller and of the panel share one setup.
 * panelServices() hands these out together with closures over plain members: a test sets a member
 * to script an answer and reads another to see what was called.
 */
#pragma once

#include "FakeClock.h"
#include "FakeMenuBarViews.h"
#include "FakeNotifications.h"
#include "FakePreferences.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "guard/FocusSession.h"
#include "menubar/FocusLength.h"
#include "menubar/MenuBarController.h"
#include "menubar/MenuPanelModel.h"
#include "model/DeskSettings.h"
#include "model/DeskStats.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest print a QString in a failure as quoted text. It stays in the global namespace
// beside QString, where argument-dependent lookup finds it.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The shared stores and the focus session over fakes, and the panel's reach into the
// rest of the program as closures the tests script.
class MenuBarFixture : public ::testing::Test {
protected:
    MenuPanelModel::Services panelServices() {
        return MenuPanelModel::Services{
            .settings = settings,
            .focus = focus,
            .stats = stats,
            .minutes = minutes,
            .clock = clock,
            .scheduler = scheduler,
            .inCall = [this] { return inCall; },
            .installedBrowsers = [this] { return installed; },
            .automationState =
                [this](const QString& id, bool ask) {
                    // Keeps the ask flag with the id, so tests can tell a silent probe from a
                    // prompt. A browser without a scripted state counts as granted and causes no
                    // warning.
                    asked.push_back({id, ask});
                    return states.value(id, AutomationState::granted);
                },
            .openAutomationSettings = [this] { ++automationSettingsOpened; },
            .openUrl = [this](const QUrl& url) { opened.push_back(url); },
            .canCheckForUpdates = [this] { return canCheck; },
            .checkForUpdates = [this] { ++updateChecks; },
            .communityURL = communityURL,
            .feedbackURL = feedbackURL,
        };
    }

    // Runs the deletions that the close left for the event loop.
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    double up() const { return clock.uptime() - up0; }
    // Takes a time since the start of the test, not a span: at 0.34, runTo(0.36) advances by 0.02.
    // t must not lie before up().
    void runTo(double t) { scheduler.advance(t - up()); }

    // The order matters: members are built from top to bottom, and the stores, the session and up0
    // use the ones above them.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePreferences store;
    FakeWorkspace workspace;
    FakeNotifications notifications;
    DeskStats stats{store, clock};
    DeskSettings settings{store};
    FocusSession focus{clock, scheduler, workspace, notifications, stats, settings};
    PanelMinutes minutes{store};
    const double up0 = clock.uptime();

    bool inCall = false;
    QList<Browser> installed;
    QHash<QString, AutomationState> states;
    QList<std::pair<QString, bool>> asked;
    int automationSettingsOpened = 0;
    QList<QUrl> opened;
    bool canCheck = false;
    int updateChecks = 0;
    QUrl communityURL;
    QUrl feedbackURL;
};
