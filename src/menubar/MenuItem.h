#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// What a menu item does when chosen.
enum class MenuCommand { none, startFocus, stopFocus, pickCat, openPrefs, quit };

// One item of a menu as the program describes it, apart from any toolkit: the tray's
// menu and the cat's menu are both made from this.
struct MenuItem {
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    QString title; // plain text, never markup
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    MenuCommand command = MenuCommand::none;
    int tag = 0;          // minutes for startFocus; 0 is no limit
    QVariant represented; // the cat id for pickCat
    QString shortcut;     // the key with the platform's command modifier, e.g. "q"
    QString avatarCatID;  // draw this cat's round avatar as the item's picture
    QList<MenuItem> submenu;

    static MenuItem separator() { return MenuItem{.kind = Kind::separator}; }
};

using MenuItems = QList<MenuItem>;
