/*
 * Turns the guard's status, the settings and the focus session into the text and flags that the
 * status item shows. statusItemState builds on the other two functions: the sentence goes into the
 * tooltip, and the icon's short clock comes from the same seconds as the full one. Nothing is kept
 * between calls, so two results can be compared to learn whether anything changed.
 */
#include "menubar/StatusItemModel.h"

#include "guard/FocusSession.h"
#include "model/CatBreed.h"
#include "model/DeskSettings.h"

#include <cmath>

QString statusSentence(GuardStatus status, const DeskSettings& settings) {
    const QString name = CatBreed::named(settings.breed()).name;
    switch (status) {
    case GuardStatus::guarding:
        return name + QStringLiteral(" is guarding");
    case GuardStatus::focus:
        return QStringLiteral("Focus session: ") + name + QStringLiteral(" is extra strict");
    case GuardStatus::off:
        return QStringLiteral("Guard is off: ") + name + QStringLiteral(" just hangs out");
    }
    return name + QStringLiteral(" is guarding");
}

QString iconClockText(double seconds) {
    // A NaN, infinite or negative length counts as 0. 5940 s gives "99"; 5941 s rounds up to 100
    // minutes, so it takes the hour form, 5941 / 3600 rounded down, "1h".
    const double up = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds) : 0.0;
    const double minutes = std::ceil(up / 60.0);
    if (minutes < 100)
        return QString::number(static_cast<qint64>(minutes));
    return QString::number(static_cast<qint64>(std::min(std::floor(up / 3600.0), 999.0))) +
           QLatin1Char('h');
}

StatusItemState statusItemState(GuardStatus status, const DeskSettings& settings,
                                const FocusSession& focus) {
    StatusItemState state;
    state.icon.dim = status != GuardStatus::guarding && status != GuardStatus::focus;
    state.sentence = statusSentence(status, settings);
    state.toolTip = QString::fromLatin1(kStatusItemName) + QLatin1Char('\n') + state.sentence;
    if (focus.isActive()) {
        // Read once, so the title, the icon and the tooltip show the same moment.
        const double shown = focus.displaySeconds();
        const QString clock = formatClock(shown);
        state.title = QLatin1Char(' ') + clock;
        state.icon.clock = iconClockText(shown);
        state.toolTip +=
            QLatin1Char('\n') + clock +
            (focus.plannedMinutes() ? QStringLiteral(" left") : QStringLiteral(" so far"));
    }
    return state;
}
