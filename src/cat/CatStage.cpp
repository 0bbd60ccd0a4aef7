/*
 * Keeps the abstract stage's virtual destructor in one translation unit.
 */
#include "cat/CatStage.h"

CatStage::~CatStage() = default;
