#pragma once

#include "platform/AutomationError.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The active tab of a browser's front window, as the browser tells it.
struct ActiveTab {
    QString url;
    qint64 index = 1; // counted from 1
    qint64 count = 1;
    // The browser's own id of the tab, when it gives one: a close names the tab it means.
    std::optional<qint64> id;
    friend bool operator==(const ActiveTab&, const ActiveTab&) = default;
};

// How a tab request ended.
struct TabReply {
    // `none` when it was carried out; else why not, in the numbers the guard reads
    // (`noNumber` for a failure that has none).
    AutomationError error = AutomationError::none;
    // A read's tab; none when the browser has no front window.
    std::optional<ActiveTab> tab;

    static TabReply done(std::optional<ActiveTab> tab = std::nullopt) {
        return {AutomationError::none, std::move(tab)};
    }
    static TabReply failed(AutomationError error) { return {error, std::nullopt}; }
    bool ok() const { return error == AutomationError::none; }
};

// The browsers' tabs, one typed request for each operation, the same for every browser of
// the table. No request waits: each answers exactly once, on the main thread, before it
// returns or later from the event loop, and within the time-out the implementation keeps.
// Failures answer with the numbers the guard reads: `timedOut` when the browser does not
// answer in time, `notPermitted` when it runs but we may not reach it, `notRunning` when it
// does not run (or cannot run here), `noSuchObject` when there is no such tab.
class BrowserTabs {
public:
    using Reply = std::function<void(const TabReply&)>;
    virtual ~BrowserTabs();

    // The active tab of the browser's front window.
    virtual void read(const QString& bundleID, Reply reply) = 0;
    // Closes the tab `tabID` of the front window if it is still the active one (without an
    // id, whichever is active).
    virtual void close(const QString& bundleID, std::optional<qint64> tabID, Reply reply) = 0;
    // Opens a web address in a new tab of the browser's front window and brings it forward.
    virtual void open(const QString& bundleID, const QUrl& url, Reply reply) = 0;
};
