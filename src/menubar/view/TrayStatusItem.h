#pragma once

#include "menubar/MenuBarController.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The status item in the desktop's tray: StatusNotifierItem where the session has a host,
// XEmbed otherwise (Qt picks). The menu is set once and filled anew each time it shows,
// because under StatusNotifierItem the host shows it and no click reaches us.
class TrayStatusItem : public QObject, public StatusItemView {
    Q_OBJECT
public:
    static constexpr int kIconSide = 22;

    explicit TrayStatusItem(QObject* parent = nullptr);
    ~TrayStatusItem() override;

    // Connects the clicks and the menu to the controller and shows the icon.
    void bind(MenuBarController* controller);

    void setIcon(const StatusIcon& icon) override;
    void setTitle(const QString& title) override;
    void setToolTip(const QString& toolTip) override;
    void setAccessibleLabel(const QString& label) override;
    void popUpMenu() override;

    // Where the popover hangs from, in Qt's coordinates: the icon when the tray tells,
    // else a point-sized rectangle where the click happened.
    QRect anchor() const;
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* menu() const { return m_menu.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawIcon();

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<MenuBarController> m_controller;
    StatusIcon m_icon;
    QColor m_colour;
    QPoint m_clickedAt;
};
