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

struct WindowCase {
    const char* scenario;
    std::function<std::unique_ptr<QWidget>()> make;
    bool titled;
};

TEST(QtAppWindows, OnlyShownFramedWindowsAndDialogsCountAsTitled) {
    const WindowCase cases[] = {
        {"a settings window", [] { return std::make_unique<QWidget>(); }, true},
        {"a dialog", [] { return std::make_unique<QDialog>(); }, true},
        {"the cat's frameless panel",
         [] { return std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint); },
         false},
        {"a tool window (the toast)", [] { return std::make_unique<QWidget>(nullptr, Qt::Tool); },
         false},
        {"a popup (the popover)", [] { return std::make_unique<QWidget>(nullptr, Qt::Popup); },
         false},
        {"a menu", [] { return std::make_unique<QMenu>(); }, false},
        {"a splash", [] { return std::make_unique<QWidget>(nullptr, Qt::SplashScreen); }, false},
    };
    QtAppWindows windows;
    for (const WindowCase& c : cases) {
        auto widget = c.make();
        widget->resize(200, 100);
        EXPECT_FALSE(windows.hasVisibleTitledWindow()) << c.scenario << ": before showing";
        widget->show();
        EXPECT_EQ(QtAppWindows::isTitledWindow(widget.get()), c.titled) << c.scenario;
        EXPECT_EQ(windows.hasVisibleTitledWindow(), c.titled) << c.scenario;
        widget->hide();
        EXPECT_FALSE(windows.hasVisibleTitledWindow()) << c.scenario << ": hidden again";
    }
}

TEST(QtAppWindows, MinimisedAndChildWidgetsDoNotCount) {
    QWidget window;
    auto* child = new QWidget(&window);
    window.showMinimized();
    QtAppWindows windows;
    EXPECT_FALSE(QtAppWindows::isTitledWindow(child));
    EXPECT_FALSE(windows.hasVisibleTitledWindow());
    window.showNormal();
    EXPECT_TRUE(windows.hasVisibleTitledWindow());
}

TEST(QtAppWindows, ActivatingBringsOurTitledWindowForward) {
    QtAppWindows windows;
    windows.activateApp(); // nothing to bring forward yet
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    QWidget settings;
    settings.show();
    windows.activateApp();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &settings; }, 2000));
}

} // namespace
