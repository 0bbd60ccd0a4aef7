/*
 * Gives the abstract watcher's virtual destructor its one out-of-line definition.
 */
#include "cat/CatWatcher.h"

CatWatcher::~CatWatcher() = default;
