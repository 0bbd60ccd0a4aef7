#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppDelegate;
class BrowserPermissions;
class DeskCore;
class MenuBar;

// The menu bar on this desktop: the tray item, its popover and menu, and the undo toast,
// made at their step of the launch and wired into the delegate. Goes before the delegate.
class DeskMenuBar : public QObject {
    Q_OBJECT
public:
    DeskMenuBar(AppDelegate& delegate, DeskCore& core);
    ~DeskMenuBar() override;

    // None before the launch has reached the status item.
    MenuBar* menuBar() const { return m_menuBar.get(); }

private:
    void create();

    QPointer<AppDelegate> m_delegate;
    DeskCore& m_core;
    // "Allow…" in the popover is the settings window's: the same question, the same help page.
    std::unique_ptr<BrowserPermissions> m_permissions;
    std::unique_ptr<MenuBar> m_menuBar;
};
