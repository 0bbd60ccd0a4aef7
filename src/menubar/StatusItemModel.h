#pragma once

#include "guard/DriftWatcher.h"

#include <QString>

class DeskSettings;
class FocusSession;

// The status item's name, as the icon's description and the first line of its tooltip.
inline constexpr char kStatusItemName[] = "Brisko";

// The one-line status sentence, naming the chosen cat.
QString statusSentence(GuardStatus status, const DeskSettings& settings);

// What the icon shows: the head, dim while the guard does not work, and, while a session
// runs, the minutes of its clock drawn on the head (a tray has no room for a title).
struct StatusIcon {
    bool dim = false;
    QString clock; // empty without a session
    friend bool operator==(const StatusIcon&, const StatusIcon&) = default;
};

// Everything the status item shows at one refresh.
struct StatusItemState {
    StatusIcon icon;
    QString title;    // " " and the clock while a session runs, else empty
    QString sentence; // the accessibility label
    QString toolTip;  // the name, the sentence and, during a session, the whole clock
    friend bool operator==(const StatusItemState&, const StatusItemState&) = default;
};

StatusItemState statusItemState(GuardStatus status, const DeskSettings& settings,
                                const FocusSession& focus);

// The clock's minutes as the icon draws them: whole minutes rounded up below 100,
// whole hours with "h" from there on, so two or three characters always fit the head.
QString iconClockText(double seconds);
