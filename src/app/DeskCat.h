#pragma once

#include <memory>

class CatController;

// The desk cat on this desktop: its panel, its renderer page, and the screen changes it
// follows. Needs the platform installed.
std::unique_ptr<CatController> makeDeskCat();
