#pragma once

#include <QList>
#include <QObject>

class Preferences;

// The preset focus lengths in minutes, in the order the chips show them; 0 is no limit.
const QList<int>& focusLengthChoices();

// The focus length picked in the popover, stored under "panel.minutes". Every reader
// shares one object, so a pane that shows the value follows a chip picked elsewhere.
class PanelMinutes : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefault = 25;

    explicit PanelMinutes(Preferences& store, QObject* parent = nullptr);

    // The stored whole number of minutes; the default when absent, not a number, or
    // below 0 (a negative length would start a session that ends at once as completed).
    int value() const;
    void set(int minutes);

signals:
    void changed(int minutes);

private:
    Preferences& m_store;
};
