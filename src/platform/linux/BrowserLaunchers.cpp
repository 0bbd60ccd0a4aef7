#include "platform/linux/BrowserLaunchers.h"

#include <array>

namespace {

struct BrowserRow {
    const char* bundleID;
    std::array<const char*, 3> classes;
    std::array<const char*, 3> commands;
    std::array<const char*, 3> paths;
};

// Debian, Ubuntu, Fedora and the vendors' own packages; snaps link into /snap/bin.
const std::array kBrowsers{
    BrowserRow{"com.google.Chrome",
               {"Google-chrome"},
               {"google-chrome-stable", "google-chrome"},
               {"/opt/google/chrome/google-chrome"}},
    BrowserRow{"com.google.Chrome.beta",
               {"Google-chrome-beta"},
               {"google-chrome-beta"},
               {"/opt/google/chrome-beta/google-chrome-beta"}},
    // No Canary on Linux: the unstable channel takes its place.
    BrowserRow{"com.google.Chrome.canary",
               {"Google-chrome-unstable"},
               {"google-chrome-unstable"},
               {"/opt/google/chrome-unstable/google-chrome-unstable"}},
    BrowserRow{"org.chromium.Chromium",
               {"Chromium", "Chromium-browser"},
               {"chromium", "chromium-browser"},
               {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/snap/bin/chromium"}},
    BrowserRow{"com.brave.Browser",
               {"Brave-browser"},
               {"brave-browser", "brave-browser-stable", "brave"},
               {"/opt/brave.com/brave/brave-browser", "/snap/bin/brave"}},
    BrowserRow{"com.microsoft.edgemac",
               {"Microsoft-edge"},
               {"microsoft-edge", "microsoft-edge-stable"},
               {"/opt/microsoft/msedge/microsoft-edge"}},
    BrowserRow{"com.vivaldi.Vivaldi",
               {"Vivaldi-stable"},
               {"vivaldi", "vivaldi-stable"},
               {"/opt/vivaldi/vivaldi"}},
    BrowserRow{
        "com.operasoftware.Opera",
        {"Opera"},
        {"opera"},
        {"/usr/lib/x86_64-linux-gnu/opera/opera", "/usr/lib/opera/opera", "/snap/bin/opera"}},
};

constexpr std::array kProgramNames{"chrome",      "chromium", "chromium-browser", "brave", "msedge",
                                   "vivaldi-bin", "opera"};

constexpr std::array kTableIDs{"com.apple.Safari",          "com.apple.SafariTechnologyPreview",
                               "com.google.Chrome",         "com.google.Chrome.beta",
                               "com.google.Chrome.canary",  "org.chromium.Chromium",
                               "com.brave.Browser",         "com.microsoft.edgemac",
                               "com.vivaldi.Vivaldi",       "com.operasoftware.Opera",
                               "company.thebrowser.Browser"};

QStringList strings(const std::array<const char*, 3>& items) {
    QStringList list;
    for (const char* item : items) {
        if (item)
            list.append(QString::fromLatin1(item));
    }
    return list;
}

} // namespace

std::optional<QString> bundleIDForWindowClass(const QByteArray& className) {
    if (className.isEmpty())
        return std::nullopt;
    for (const BrowserRow& row : kBrowsers) {
        for (const char* known : row.classes) {
            if (known && className.compare(known, Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(row.bundleID);
        }
    }
    return std::nullopt;
}

bool isBrowserProgramName(const QString& baseName) {
    for (const char* name : kProgramNames) {
        if (baseName == QLatin1String(name))
            return true;
    }
    return false;
}

BrowserLauncher launcherFor(const QString& bundleID) {
    for (const BrowserRow& row : kBrowsers) {
        if (bundleID == QLatin1String(row.bundleID))
            return {strings(row.commands), strings(row.paths)};
    }
    return {};
}

bool isBrowserTableID(const QString& bundleID) {
    for (const char* id : kTableIDs) {
        if (bundleID == QLatin1String(id))
            return true;
    }
    return false;
}
