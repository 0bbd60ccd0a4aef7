#pragma once

#include "platform/WindowList.h"

#include <QRectF>

// Whether other windows in front of one of ours hide all of it. `ours`: its frame in the
// list's points (y down); found in the list by its process and its bounds. A window the list
// does not show is not taken for covered.
bool windowCovered(const QList<WindowInfo>& frontToBack, qint64 ownPid, const QRectF& ours);
