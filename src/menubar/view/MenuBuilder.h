#pragma once

#include "menubar/MenuItem.h"

#include <QImage>
#include <QString>

#include <functional>

class QMenu;

// A cat's round avatar for a menu item, `side` pixels square at twice that density; with a
// check mark on it for the current cat, since a menu draws a picture in place of the check.
QImage menuAvatar(const QString& catID, int side, bool checked);

// Fills an empty menu from the description; choosing an item hands it to `perform`.
void fillMenu(QMenu& menu, const MenuItems& items, std::function<void(const MenuItem&)> perform);
