#pragma once

#include "guard/DriftWatcher.h"
#include "platform/Geometry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DeskCore;
class MenuBarController;
class PanelMinutes;
class PopoverWindow;
class QMenu;
class ToastController;
class TrayStatusItem;
class AppFocus;

// The status item, its popover and the toast over the program's shared objects and the
// services they were built from. What it needs of the guard and the cat comes in as closures.
class MenuBar : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<GuardStatus()> guardStatus;
        std::function<void()> pollNow;
        std::function<void()> practice;
        std::function<void(std::optional<QString> pane)> openSettings;
        std::function<void()> quit;
        // "Allow…" for a browser we cannot see; `answered` runs once the question is settled.
        std::function<void(const QString& bundleID, std::function<void()> answered)> askPermission;
    };

    MenuBar(DeskCore& core, Hooks hooks, QObject* parent = nullptr);
    ~MenuBar() override;

    void refresh();
    // A new menu like the status item's, for the cat; its owner deletes it.
    QMenu* newMenu();
    void showToast(const QString& text, const QString& button, std::function<void()> action,
                   Point anchor);

    MenuBarController& controller() const { return *m_controller; }
    TrayStatusItem& tray() const { return *m_tray; }
    PopoverWindow& popover() const { return *m_popover; }

private:
    std::unique_ptr<PanelMinutes> m_minutes;
    std::unique_ptr<AppFocus> m_focus;
    std::unique_ptr<TrayStatusItem> m_tray;
    std::unique_ptr<PopoverWindow> m_popover;
    std::unique_ptr<MenuBarController> m_controller;
    std::unique_ptr<ToastController> m_toasts;
};
