#pragma once

#include "guard/Browser.h"
#include "guard/DriftWatcher.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeskSettings;
class DeskStats;
class FocusSession;
class PanelMinutes;
class RepeatingTimer;
class Scheduler;

// The popover's content apart from its widgets: the header, the browsers we cannot
// read, and the focus section. Made at every opening and dropped at the close.
class MenuPanelModel : public QObject {
    Q_OBJECT
public:
    // What the panel may ask of the status item; each closure holds its owner weakly.
    struct Actions {
        std::function<void(std::optional<int> minutes)> startFocus;
        std::function<void()> stopFocus;
        std::function<void()> extendFocus;
        std::function<void()> practice;
        std::function<void(std::optional<QString> pane)> settings;
        std::function<void()> quit;
        std::function<GuardStatus()> status;
        std::function<void()> refresh;
    };

    // The rest of the program as the panel sees it. `automationState` runs off the main
    // thread and must be safe there; everything else is called on the main thread.
    struct Services {
        DeskSettings& settings;
        FocusSession& focus;
        DeskStats& stats;
        PanelMinutes& minutes;
        const Clock& clock;
        Scheduler& scheduler;
        std::function<bool()> inCall;
        std::function<QList<Browser>()> installedBrowsers;
        std::function<AutomationState(const QString& bundleID, bool ask)> automationState;
        std::function<void()> openAutomationSettings;
        // "Allow…" as the rest of the program does it; `answered` runs on the main thread once
        // it is settled. Without it the panel asks by `automationState` itself.
        std::function<void(const QString& bundleID, std::function<void()> answered)> askPermission;
        std::function<void(const QUrl&)> openUrl;
        std::function<bool()> canCheckForUpdates;
        std::function<void()> checkForUpdates;
        QUrl communityURL;
        QUrl feedbackURL;
    };

    enum class StatusColour { green, purple, secondary };
    struct StatusLabel {
        QString text;
        StatusColour colour;
        friend bool operator==(const StatusLabel&, const StatusLabel&) = default;
    };

    struct WarningRow {
        Browser browser;
        AutomationState state;
        QString text;   // "<cat> can't see <browser>"
        QString button; // "Fix…" or "Allow…"
    };

    struct Chip {
        int minutes;
        QString label;   // the number, or "∞"
        QString toolTip; // "25 minutes", or "No time limit"
        bool selected;
    };

    enum class GearCommand { none, settings, checkForUpdates, practice, community, feedback, quit };
    struct GearItem {
        QString title; // empty for a divider
        GearCommand command = GearCommand::none;
        bool enabled = true;
        bool isDivider() const { return title.isEmpty(); }
    };

    // Seconds between redraws while the panel is open.
    static constexpr double kRedrawInterval = 1.0;
    // Any stored length above this draws a full ring.
    static constexpr double kDialMinutes = 90.0;

    MenuPanelModel(Actions actions, Services services, QObject* parent = nullptr);
    ~MenuPanelModel() override;

    GuardStatus status() const;

    // Header.
    QString catID() const;
    QString catName() const;
    StatusLabel statusLabel(GuardStatus status) const;
    // Today's stopped pages with the separating dot, or empty before the first one.
    int stoppedToday() const;
    QString countText() const;
    QString statusToolTip() const;
    bool showsTurnOn() const;
    void turnOn();
    QList<GearItem> gearMenu() const;
    void perform(GearCommand command);

    // Browsers we cannot read.
    const QList<WarningRow>& warnings() const { return m_warnings; }
    // Probes the running browsers again; only the newest probe's answer is shown.
    void refreshBlocked();
    // "Fix…" opens the help page; "Allow…" asks, then probes again and refreshes.
    void fix(const WarningRow& row);
    void requestPermission(const Browser& browser);

    // Focus section.
    bool running() const;
    int minutes() const;
    QList<Chip> chips() const;
    void pickMinutes(int minutes);
    void startFocus();
    // The buttons while a session runs: "5 min" only for a planned one.
    bool showsExtend() const;
    void stopFocus();
    void extendFocus();
    double dialProgress() const;
    QString dialClockText() const;
    QString dialCaption() const;

    const Actions& actions() const { return m_actions; }

signals:
    // Something shown changed, or a second passed.
    void changed();
    void warningsChanged();

private:
    void setWarnings(QList<WarningRow> rows);

    Actions m_actions;
    Services m_services;
    QList<WarningRow> m_warnings;
    quint64 m_probeGeneration = 0;
    std::unique_ptr<RepeatingTimer> m_redraw;
};
