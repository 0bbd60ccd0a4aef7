/*
 * Holds the fixed facts about each settings pane, such as its name, title, symbol and tint, and
 * the selection of the current one. A name from outside is looked up in the pane list, and a hit
 * goes through setPane, which tells listeners about a real change. An unknown name leaves the
 * selection alone.
 */
#include "settings/SettingsPane.h"

// Besides giving the order, this list is what paneFromRaw searches: a pane left out of it cannot
// be opened by name.
const QList<SettingsPane>& allSettingsPanes() {
    static const QList<SettingsPane> panes{SettingsPane::general, SettingsPane::cat,
                                           SettingsPane::blocking, SettingsPane::focus,
                                           SettingsPane::browsers};
    return panes;
}

// A new pane needs a case here and in the title, symbol and tint switches below. Without one it
// gets the empty value after the switch.
QString paneRawValue(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("general");
    case SettingsPane::cat:
        return QStringLiteral("cat");
    case SettingsPane::blocking:
        return QStringLiteral("blocking");
    case SettingsPane::focus:
        return QStringLiteral("focus");
    case SettingsPane::browsers:
        return QStringLiteral("browsers");
    }
    return {};
}

// Compares against paneRawValue, so each name is spelled in one place and both directions stay in
// step.
std::optional<SettingsPane> paneFromRaw(const QString& raw) {
    for (const SettingsPane pane : allSettingsPanes())
        if (paneRawValue(pane) == raw)
            return pane;
    return std::nullopt;
}

QString paneTitle(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("General");
    case SettingsPane::cat:
        return QStringLiteral("Your Cat");
    case SettingsPane::blocking:
        return QStringLiteral("Blocked Sites");
    case SettingsPane::focus:
        return QStringLiteral("Focus Sessions");
    case SettingsPane::browsers:
        return QStringLiteral("Browsers");
    }
    return {};
}

QString paneSymbol(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("gearshape.fill");
    case SettingsPane::cat:
        return QStringLiteral("pawprint.fill");
    case SettingsPane::blocking:
        return QStringLiteral("hand.raised.fill");
    case SettingsPane::focus:
        return QStringLiteral("timer");
    case SettingsPane::browsers:
        return QStringLiteral("safari.fill");
    }
    return {};
}

QColor paneTint(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        // Channels are fractions from 0 to 1 here, while the SystemColor functions give them from
        // 0 to 255.
        return QColor::fromRgbF(0.55f, 0.55f, 0.55f);
    case SettingsPane::cat:
        return SystemColor::orange();
    case SettingsPane::blocking:
        return SystemColor::red();
    case SettingsPane::focus:
        return SystemColor::purple();
    case SettingsPane::browsers:
        return SystemColor::blue();
    }
    // A default QColor is invalid, which a caller can tell with isValid().
    return {};
}

namespace SystemColor {
QColor orange() {
    return QColor(255, 149, 0);
}
QColor red() {
    return QColor(255, 59, 48);
}
QColor purple() {
    return QColor(175, 82, 222);
}
QColor blue() {
    return QColor(0, 122, 255);
}
QColor green() {
    return QColor(52, 199, 89);
}
} // namespace SystemColor

void SettingsNav::setPane(SettingsPane pane) {
    // Selecting the current pane again emits nothing, so a listener that sets the pane back to the
    // same value starts no loop.
    if (pane == m_pane)
        return;
    // Stored before the signal, so a slot that calls pane() already reads the new one.
    m_pane = pane;
    emit paneChanged(pane);
}

bool SettingsNav::select(const std::optional<QString>& raw) {
    if (!raw)
        return false;
    const auto pane = paneFromRaw(*raw);
    if (!pane)
        return false;
    setPane(*pane);
    // True means that the name was recognised. It is also returned when that pane was already
    // showing and no signal went out.
    return true;
}

QString sidebarStatus(bool guardOn) {
    return guardOn ? QStringLiteral("Guarding") : QStringLiteral("Guard off");
}
