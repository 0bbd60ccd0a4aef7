#pragma once

#include "guard/DriftWatcher.h"
#include "menubar/MenuItem.h"
#include "menubar/MenuPanelModel.h"
#include "menubar/StatusItemModel.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeskSettings;
class DeskStats;
class FocusSession;
class PanelMinutes;

// The tray icon as the controller drives it.
class StatusItemView {
public:
    virtual ~StatusItemView();
    virtual void setIcon(const StatusIcon& icon) = 0;
    // A tray has no room for a title; the view may show it elsewhere or not at all.
    virtual void setTitle(const QString& title) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    virtual void setAccessibleLabel(const QString& label) = 0;
    // Shows the right-click menu now (a control-click, or a tray that leaves it to us).
    virtual void popUpMenu() = 0;
};

// How a popover came to close.
enum class PopoverCloseReason { escape, outsideClick, other };

// The popover window. close() ends in MenuBarController::popoverDidClose.
class PopoverHost {
public:
    virtual ~PopoverHost();
    virtual bool isShown() const = 0;
    virtual void show(MenuPanelModel& model) = 0;
    virtual void close() = 0;
};

// Which application has the keyboard focus, and handing it back.
class AppFocus {
public:
    virtual ~AppFocus();
    virtual std::optional<RunningApp> frontmost() const = 0;
    virtual qint64 ownPid() const = 0;
    virtual bool selfActive() const = 0;
    // A visible window of ours that can take the focus (settings, welcome).
    virtual bool ownMainWindowVisible() const = 0;
    virtual void activate(const RunningApp& app) = 0;
    virtual void activateSelf() = 0;
};

// Whether the application that had the focus before the popover opened gets it back.
bool shouldActivatePrevious(bool restoreFocus, bool selfActive, bool ownMainWindowVisible,
                            bool hasPrevious);

// The program's presence in the tray: the icon, its menu and the popover.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    static constexpr double kRefreshInterval = 1.0;
    static constexpr double kRefreshTolerance = 0.05;
    // Popover actions wait for the close and the focus change.
    static constexpr double kActionDelay = 0.35;
    // A click on the icon that closed the popover from outside is not one that opens it.
    static constexpr double kReopenGuard = 0.4;

    struct Services {
        DeskSettings& settings;
        DeskStats& stats;
        FocusSession& focus;
        PanelMinutes& minutes;
        const Clock& clock;
        Scheduler& scheduler;
        AppFocus& appFocus;
        // The panel's reach into the rest of the program, less what the controller fills in.
        std::function<MenuPanelModel::Services()> panelServices;
    };

    MenuBarController(Services services, StatusItemView* view, PopoverHost* popover,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    // Set once at launch; each holds its owner weakly.
    std::function<GuardStatus()> guardStatus; // guarding when unset
    std::function<void()> pollNow;            // an immediate guard poll
    std::function<void()> practice;           // the cat's practice run
    std::function<void(std::optional<QString>)> openSettings;
    std::function<void()> quit;

    void refresh();
    GuardStatus status() const;
    MenuItems buildMenu();
    void perform(const MenuItem& item);

    // Tray events.
    void clicked(bool contextClick);
    void menuWillOpen();
    void menuDidClose();

    void togglePopover();
    void popoverShouldClose(PopoverCloseReason reason);
    void popoverDidClose();
    void dismissPopover(bool restoreFocus, std::function<void()> then);
    MenuPanelModel::Actions makeActions();

    MenuPanelModel* panel() const { return m_panel.data(); }
    const QString& lastTitle() const { return m_lastTitle; }
    bool menuOpen() const { return m_modal.has_value(); }

private:
    void startFocus(std::optional<int> minutes);
    void stopFocus();

    Services m_services;
    StatusItemView* m_view;
    PopoverHost* m_popover;
    std::unique_ptr<RepeatingTimer> m_timer;
    QPointer<MenuPanelModel> m_panel;
    std::optional<RunningApp> m_previousApp;
    bool m_restoreFocus = false;
    QString m_lastTitle;
    std::optional<StatusItemState> m_shown;
    std::optional<ModalScope> m_modal;
    std::optional<double> m_outsideCloseAt;
};
