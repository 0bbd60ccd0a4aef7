#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The panes of the settings window, in sidebar order.
enum class SettingsPane { general, cat, blocking, focus, browsers };

const QList<SettingsPane>& allSettingsPanes();

// The name a caller passes to open a pane ("general", "cat", ...).
QString paneRawValue(SettingsPane pane);
// Exactly one of the five names (case and spaces count); none for any other text.
std::optional<SettingsPane> paneFromRaw(const QString& raw);
QString paneTitle(SettingsPane pane);
// The symbol's name, as the symbol provider knows it.
QString paneSymbol(SettingsPane pane);
QColor paneTint(SettingsPane pane);

// The platform's standard colours the panes and tiles use.
namespace SystemColor {
QColor orange();
QColor red();
QColor purple();
QColor blue();
QColor green();
} // namespace SystemColor

// Which pane the settings window shows; in memory only, so each start opens at General.
class SettingsNav : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SettingsPane pane() const { return m_pane; }
    void setPane(SettingsPane pane);
    // What the window does with the name it is opened with: selects that pane when the name
    // is one of the five, else keeps the selection. True when it selected.
    bool select(const std::optional<QString>& raw);

signals:
    void paneChanged(SettingsPane pane);

private:
    SettingsPane m_pane = SettingsPane::general;
};

// The sidebar's line under the cat's name.
QString sidebarStatus(bool guardOn);
