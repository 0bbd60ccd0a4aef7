#pragma once

#include <memory>

class CatController;
class DeskCore;

// The desk cat on this desktop: its panel, its renderer page, and the screen changes it
// follows, over the program's shared objects and services.
std::unique_ptr<CatController> makeDeskCat(DeskCore& core);
