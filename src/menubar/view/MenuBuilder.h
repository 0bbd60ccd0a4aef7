#pragma once

#include "menubar/MenuItem.h"

#include <functional>

class QMenu;

// Fills an empty menu from the description; choosing an item hands it to `perform`.
void fillMenu(QMenu& menu, const MenuItems& items, std::function<void(const MenuItem&)> perform);
