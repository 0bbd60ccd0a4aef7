#pragma once

#include "settings/LoginSwitch.h"
#include "settings/SettingsPane.h"
#include "settings/view/SettingsServices.h"

#include <QWidget>

#include <functional>
#include <optional>

class LiveCatView;
class QLabel;

// The actions the panes hand back to the window.
struct PaneActions {
    std::function<void()> showWelcome;
    std::function<void()> practice;
    std::function<void()> callCat;
};

// A pane's first section: its tile, title, a description that wraps, and an optional control.
QWidget* paneHeader(SettingsPane pane, QLabel** text, QWidget* trailing = nullptr);

// A fresh pane, with its own state starting afresh; the window builds one at every switch.
QWidget* buildPane(SettingsPane pane, const SettingsServices& services, const PaneActions& actions);

// The live card of the Your Cat pane, when that pane is the one built.
LiveCatView* liveCatOf(QWidget* pane);

// The General pane's login switch, shared with the welcome tour's last step.
class LoginSwitchView : public QWidget {
    Q_OBJECT
public:
    LoginSwitchView(LoginItem* item, const QString& title, QWidget* parent = nullptr);
    class SwitchButton* button() const {
        return m_button;
    }
    // Why the last flip was refused; hidden while there is nothing to say.
    QLabel* failure() const { return m_failure; }

private:
    std::optional<LoginSwitch> m_switch;
    class SwitchButton* m_button;
    QLabel* m_failure;
};
