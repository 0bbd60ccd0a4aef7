/*
 * Anchors the abstract renderer's virtual destructor in one translation unit.
 */
#include "cat/CatRenderer.h"

CatRenderer::~CatRenderer() = default;
