#pragma once

#include "menubar/MenuItem.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

// Our item in a StatusNotifierItem host (xfce4-panel, lxqt-panel, KDE's), with its menu
// exported over DBusMenu. Qt's own item names itself by the program's file name and exports a
// menu only as far as it was filled before the host asked; ours carries our name and builds the
// menu from the program's description whenever the host asks for it, so it is never empty.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char kItemPath[] = "/StatusNotifierItem";
    static constexpr char kMenuPath[] = "/MenuBar";

    // `title` names the item to the host (shown where it lists its items); `menu` describes
    // the menu at this moment and `perform` carries out a chosen item.
    StatusNotifierItem(QDBusConnection bus, QString title, std::function<MenuItems()> menu,
                       std::function<void(const MenuItem&)> perform, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether a host's watcher is on the bus now.
    static bool watcherPresent(const QDBusConnection& bus);

    // Puts the item on the bus and registers it with the watcher, and again whenever a new
    // watcher comes up (the panel restarted). False when the bus refuses our name or objects.
    bool publish();
    bool isPublished() const { return m_published; }
    const QString& serviceName() const { return m_service; }

    // The icon at each size it is drawn at.
    void setIcon(const QList<QImage>& images);
    // The first line is the tooltip's title, the rest its text.
    void setToolTip(const QString& toolTip);
    // Compares the menu with what the host has and tells the host what changed.
    void menuMayHaveChanged();
    // How often a host has read the items' properties: it has the menu once it has.
    int hostReads() const { return m_hostReads; }

signals:
    // A click on the item (the host's Activate), a middle click, and a host that asks us to
    // show the menu ourselves.
    void activated();
    void secondaryActivated();
    void contextMenuRequested();
    // A new watcher came up, or the one we were registered with went away.
    void watcherChanged(bool present);
    // The host shows the menu.
    void menuOpened();

private:
    class ItemObject;
    class MenuObject;
    struct Node;

    void registerWithWatcher();
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments = {});
    void rebuildNodes();

    QDBusConnection m_bus;
    QString m_title;
    std::function<MenuItems()> m_menu;
    std::function<void(const MenuItem&)> m_perform;
    QString m_service;
    bool m_published = false;
    QList<QImage> m_icons;
    QString m_toolTip;
    // The menu as the host has it: id 0 is the root, the others in depth-first order.
    QList<Node> m_nodes;
    uint m_revision = 1;
    int m_hostReads = 0;
    std::unique_ptr<ItemObject> m_itemObject;
    std::unique_ptr<MenuObject> m_menuObject;
    QDBusServiceWatcher* m_watcher = nullptr;
};
