#pragma once

#include "guard/Browser.h"
#include "platform/AutomationError.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AutomationQuery;
class BrowserTabs;
class Clock;
class Workspace;
struct ActiveTab;

// Talks to the browsers: reads and closes the active tab, opens a page, asks for the
// automation permission, and keeps the latest outcome and the time-out cool-down of every
// browser for as long as the process runs. Nothing here waits for a browser: the answers
// come to the callbacks, on the main thread, at most the platform's time-out later.
class BrowserScript {
public:
    // A browser that does not answer a request this long counts as hung.
    static constexpr double kTimeout = 1.5;
    // After a time-out the guard leaves that browser alone this long.
    static constexpr double kCooldown = 15.0;

    // Where a user lets one program control another, by default; the Linux program puts its
    // own help page on adding the extension in its place.
    static constexpr char kAutomationSettingsAddress[] =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";

    BrowserScript(BrowserTabs& tabs, AutomationQuery& automation, Workspace& workspace,
                  const Clock& clock);
    ~BrowserScript();

    // The one instance the program uses, owned by the DeskCore (guard/DeskCore.h).
    static BrowserScript& shared();

    using TabRead = std::function<void(const std::optional<TabInfo>&)>;
    // The active tab of the browser's front window, booked under its bundle identifier:
    // none for no window, no usable address, or a failure. Never after this object is gone.
    void readActiveTab(const Browser& browser, TabRead done);
    // Closes the tab that `tab` names if it is still the front window's active one; true
    // when it is gone.
    void closeActiveTab(const Browser& browser, const TabInfo& tab,
                        std::function<void(bool closed)> done);
    // Opens a web address in a new tab of that browser: through the browser itself while it
    // can be reached, else by starting it with the address.
    void openInBrowser(const QString& bundleID, const QUrl& url);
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

    // A browser's tab as the guard takes it; none when its address is no usable address.
    static std::optional<TabInfo> tabInfo(const ActiveTab& tab);
    static AutomationState stateForCode(AutomationError code);

private:
    void book(const QString& bundleID, AutomationError outcome);

    BrowserTabs& m_tabs;
    AutomationQuery& m_automation;
    Workspace& m_workspace;
    const Clock& m_clock;
    QString m_settingsAddress;
    QHash<QString, AutomationError> m_lastError;
    QHash<QString, double> m_cooldownUntil;
    // Answers that come after this object is gone find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
