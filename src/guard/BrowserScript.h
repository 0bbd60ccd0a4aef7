#pragma once

#include "guard/Browser.h"
#include "platform/AutomationError.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

class AutomationQuery;
class Clock;
class ScriptRunner;
class Workspace;

// Talks to browsers through automation scripts: reads and closes the active tab, asks
// for the automation permission, and keeps the latest outcome and the time-out cool-down
// of every browser for as long as the process runs.
class BrowserScript {
public:
    // Each event a script sends may take this long before the browser counts as hung.
    static constexpr double kTimeout = 1.5;
    // After a time-out the guard leaves that browser alone this long.
    static constexpr double kCooldown = 15.0;

    // System Settings, Privacy & Security, Automation.
    static constexpr char kAutomationSettingsAddress[] =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";

    BrowserScript(ScriptRunner& runner, AutomationQuery& automation, Workspace& workspace,
                  const Clock& clock);

    // The one instance the program uses, owned by the DeskCore (guard/DeskCore.h).
    static BrowserScript& shared();

    // Runs `source` inside the time-out wrapper and books the outcome under `bundleID`.
    // The result's text (possibly empty) on success, none on failure.
    std::optional<QString> run(const QString& source, const QString& bundleID);
    std::optional<TabInfo> readActiveTab(const Browser& browser);
    // True when the tab was closed by a script that ran without error.
    bool closeActiveTab(const QString& bundleID, Browser::Flavor flavor);
    // Blocks until the platform answers, with `ask` until the user has: call it off the
    // main thread when `ask` is true. Touches none of the bookkeeping, so any thread may.
    AutomationState automationState(const QString& bundleID, bool ask) const;
    // Opens the automation settings address; nothing when the text is no address.
    void openAutomationSettings();

    // Where openAutomationSettings() goes; a platform without that settings page puts
    // its own help page here.
    QString automationSettingsAddress() const { return m_settingsAddress; }
    void setAutomationSettingsAddress(const QString& address) { m_settingsAddress = address; }

    // Latest outcome per bundle identifier: `none` after a success, else the error number
    // (`noNumber` when the failure carried none).
    const QHash<QString, AutomationError>& lastError() const { return m_lastError; }
    std::optional<AutomationError> lastError(const QString& bundleID) const;
    // No tab reads before this wall time (seconds since 1970); set after a time-out.
    const QHash<QString, double>& cooldownUntil() const { return m_cooldownUntil; }
    std::optional<double> cooldownUntil(const QString& bundleID) const;

    // The exact script texts. A runner that does not speak the script language accepts
    // these texts and nothing else, so they are part of our contract.
    static QString wrapped(const QString& source);
    static QString readScript(const Browser& browser);
    static QString closeScript(const QString& bundleID, Browser::Flavor flavor);
    // Arc's fallback close, in two steps: bring Arc forward, then Command-W.
    static QString activateScript(const QString& bundleID);
    static QString keystrokeScript();

    // A read script's reply as a tab; none for no window or no usable address.
    static std::optional<TabInfo> parseReply(const QString& reply);
    // A whole decimal number with an optional sign, nothing around it, within 64 bits.
    static std::optional<qint64> parseInteger(QStringView text);
    static AutomationState stateForCode(AutomationError code);

private:
    ScriptRunner& m_runner;
    AutomationQuery& m_automation;
    Workspace& m_workspace;
    const Clock& m_clock;
    QString m_settingsAddress;
    QHash<QString, AutomationError> m_lastError;
    QHash<QString, double> m_cooldownUntil;
};
