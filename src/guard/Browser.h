#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

class Workspace;

// One of the browsers we can read and close tabs in.
struct Browser {
    // The kind of browser it is, and so how its tabs are laid out.
    enum class Flavor { safari, chromium, arc, firefox };

    QString bundleID; // the key for everything we book per browser
    QString name;     // shown to the user
    Flavor flavor = Flavor::chromium;

    // The supported browsers, in a fixed order that callers rely on: Firefox, which takes
    // the place of the platform's own browser here, then the Mac's eleven.
    static const QList<Browser>& all();
    // The first browser with exactly this bundle identifier (case matters).
    static std::optional<Browser> find(const std::optional<QString>& bundleID);
    // The supported browsers the workspace can locate, in table order. Asks every time.
    static QList<Browser> installed(const Workspace& workspace);

    friend bool operator==(const Browser&, const Browser&) = default;
};

size_t qHash(const Browser& browser, size_t seed = 0) noexcept;

// The active tab of a browser's front window.
struct TabInfo {
    QUrl url;
    qint64 tabIndex = 1; // counted from 1
    qint64 tabCount = 1;
    // The browser's own id of the tab, when it told one: the close at the swat names it.
    std::optional<qint64> id;

    friend bool operator==(const TabInfo&, const TabInfo&) = default;
};

// Whether a browser lets us send it automation events.
enum class AutomationState { granted, denied, notAsked, notRunning, unknown };
