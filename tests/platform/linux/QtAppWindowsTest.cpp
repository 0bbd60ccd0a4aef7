// Which of our windows hold back an update: the ones with a title bar on screen.

#include "platform/linux/QtAppWindows.h"

#include "Waiting.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// `make` is a factory so that each widget is built in its own turn of the loop and no two cases
// exist at once.
struct WindowCase {
    const char* scenario;
    std::function<std::unique_ptr<QWidget>()> make;
    bool titled;
};

TEST(QtAppWindows, OnlyShownFramedWindowsAndDialogsCountAsTitled) {
    const WindowCase cases[] = {
        {.scenario = "a settings window",
         .make = [] { return std::make_unique<QWidget>(); },
         .titled = true},
        {.scenario = "a dialog",
         .make = [] { return std::make_unique<QDialog>(); },
         .titled = true},
        {.scenario = "the cat's frameless panel",
         .make =
             [] {
                 return std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
             },
         .titled = false},
        {.scenario = "a tool window (the toast)",
         .make = [] { return std::make_unique<QWidget>(nullptr, Qt::Tool); },
         .titled = false},
        {.scenario = "a popup (the popover)",
         .make = [] { return std::make_unique<QWidget>(nullptr, Qt::Popup); },
         .titled = false},
        {.scenario = "a menu", .make = [] { return std::make_unique<QMenu>(); }, .titled = false},
        {.scenario = "a splash",
         .make = [] { return std::make_unique<QWidget>(nullptr, Qt::SplashScreen); },
         .titled = false},
    };
    QtAppWindows windows;
    // The widget is destroyed at the end of each turn, so the check before showing also proves
    // that the case before left nothing behind.
    for (const WindowCase& c : cases) {
        auto widget = c.make();
        widget->resize(200, 100);
        EXPECT_FALSE(windows.hasVisibleTitledWindow()) << c.scenario << ": before showing";
        widget->show();
        // With one widget on screen, the question about this window and the question about any
        // window must have the same answer.
        EXPECT_EQ(QtAppWindows::isTitledWindow(widget.get()), c.titled) << c.scenario;
        EXPECT_EQ(windows.hasVisibleTitledWindow(), c.titled) << c.scenario;
        widget->hide();
        EXPECT_FALSE(windows.hasVisibleTitledWindow()) << c.scenario << ": hidden again";
    }
}

TEST(QtAppWindows, MinimisedAndChildWidgetsDoNotCount) {
    QWidget window;
    // Owned by its parent, which deletes it.
    auto* child = new QWidget(&window);
    window.showMinimized();
    QtAppWindows windows;
    // A child is no window of its own, so it has no title bar to count.
    EXPECT_FALSE(QtAppWindows::isTitledWindow(child));
    EXPECT_FALSE(windows.hasVisibleTitledWindow());
    window.showNormal();
    // The same window counts once it is restored, so it was the minimised state that kept it out.
    EXPECT_TRUE(windows.hasVisibleTitledWindow());
}

TEST(QtAppWindows, ActivatingBringsOurTitledWindowForward) {
    QtAppWindows windows;
    windows.activateApp(); // nothing to bring forward yet
    QWidget panel(nullptr, Qt::Tool);
    // The panel is shown first but is a tool window, so activateApp() has to pass over it and pick
    // the settings window.
    panel.show();
    QWidget settings;
    settings.show();
    windows.activateApp();
    // Activation arrives through the event loop, so it is waited for and not read straight after
    // the call.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &settings; }, 2000));
}

} // namespace
