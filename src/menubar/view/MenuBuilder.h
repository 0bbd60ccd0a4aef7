#pragma once

#include "menubar/MenuSpec.h"

#include <functional>

class QMenu;

// Fills an empty menu from the description; choosing an item hands it to `perform`.
void fillMenu(QMenu& menu, const MenuSpec& spec, std::function<void(const MenuItem&)> perform);
