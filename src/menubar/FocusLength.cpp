/*
 * Keeps the picked length in the preferences alone, so a write from elsewhere reaches listeners
 * through the store's change signal.
 */
#include "menubar/FocusLength.h"

#include "model/DeskSettings.h"
#include "platform/Preferences.h"

#include <cmath>
#include <limits>

const QList<int>& focusLengthChoices() {
    static const QList<int> choices{15, 25, 50, 90, 0};
    return choices;
}

PanelMinutes::PanelMinutes(Preferences& store, QObject* parent) : QObject(parent), m_store(store) {
    connect(&m_store, &Preferences::changed, this, [this](const QString& key) {
        if (key == PrefKey::panelMinutes)
            emit changed(value());
    });
}

int PanelMinutes::value() const {
    const std::optional<double> stored = m_store.numberValue(PrefKey::panelMinutes);
    // The range is checked before the cast, as converting a double beyond int's range is
    // undefined; 25.9 passes and becomes 25.
    if (!stored || !std::isfinite(*stored) || *stored < 0 ||
        *stored > std::numeric_limits<int>::max())
        return kDefault;
    return static_cast<int>(*stored);
}

void PanelMinutes::set(int minutes) {
    m_store.setValue(PrefKey::panelMinutes, static_cast<qint64>(minutes));
}
