#pragma once

#include "menubar/MenuBarController.h"
#include "menubar/PopoverPlacement.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class Pointer;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// The status item in the desktop's tray: our own StatusNotifierItem where the session bus has
// a host's watcher, Qt's XEmbed icon otherwise, switching when a watcher comes or goes. The
// XEmbed menu is filled anew each time it shows; the exported one is built whenever the host
// asks for it.
class TrayStatusItem : public QObject, public StatusItemView {
    Q_OBJECT
public:
    static constexpr int kIconSide = 22;

    // `pointer` tells where a click on the item was; without one only the icon's frame does.
    explicit TrayStatusItem(Pointer* pointer = nullptr, QObject* parent = nullptr);
    ~TrayStatusItem() override;

    // Connects the clicks and the menu to the controller and shows the icon.
    void bind(MenuBarController* controller);

    void setIcon(const StatusIcon& icon) override;
    void setTitle(const QString& title) override;
    void setToolTip(const QString& toolTip) override;
    void setAccessibleLabel(const QString& label) override;
    void popUpMenu() override;

    // Where the popover hangs from: the icon's frame when the tray tells it, and where the
    // pointer was at the last click.
    PopoverAnchor anchor() const;
    // The XEmbed icon; none while the item is a StatusNotifierItem.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    StatusNotifierItem* notifierItem() const { return m_sni.get(); }
    // The menu we show ourselves (XEmbed's, and on a host that asks us to).
    QMenu* menu() const { return m_menu.get(); }
    // The icon as drawn now, at its base size.
    QImage iconImage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void useNotifierItem(bool use);
    void redrawIcon();
    void clicked(bool contextClick);
    void menuMayHaveChanged();

    Pointer* m_pointer;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<StatusNotifierItem> m_sni;
    QPointer<MenuBarController> m_controller;
    StatusIcon m_icon;
    QString m_toolTip;
    QColor m_colour;
    std::optional<Point> m_clickedAt;
};
