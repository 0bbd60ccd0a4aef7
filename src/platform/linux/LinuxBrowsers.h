#pragma once

// How each browser of the browser table shows up on Linux: its program files, its window
// class, what starts it, where it reads native-messaging hosts and what kind of description
// it takes there, and where the user sees our extension. Every Linux fact about a browser
// lives in this one table: the program writes each user's host descriptions from it, and the
// Debian package's browser files and maintainer scripts are generated from it at build time.
//
// Plain constant data in the header: the native-messaging host is built from a handful of
// our sources and reads it too.

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// A browser's main program file as /proc/<pid>/exe reads it. A snap's revision folder
// varies, so such a file is `prefix`, exactly one folder, then `suffix`.
struct ProgramFile {
    std::string_view prefix;
    std::string_view suffix; // empty: `prefix` is the whole path
};

// What a browser's native-messaging host description names as the extensions that may
// start the host: Chromium's family lists origins ("allowed_origins": the extension's
// chrome-extension:// address), Firefox lists extension ids ("allowed_extensions").
enum class HostManifestKind { allowedOrigins, allowedExtensions };

struct LinuxBrowser {
    // The browser's row of the browser table.
    std::string_view bundleID;
    // Its main program files (Debian, Ubuntu, Fedora and the vendors' own packages);
    // none when the browser has no Linux build.
    std::array<ProgramFile, 8> programFiles;
    // The class names in its windows' WM_CLASS, letter case ignored.
    std::array<std::string_view, 3> windowClasses;
    // What starts it: these commands on the search path, in this order, then these
    // launchers at the packages' usual places.
    std::array<std::string_view, 3> commands;
    std::array<std::string_view, 4> launchers;
    // Where one user's browser looks for native-messaging hosts: below $XDG_CONFIG_HOME
    // (Chromium's family), or below the home folder (Firefox).
    enum class HostsBelow { configHome, home };
    std::string_view nativeMessagingFolder;
    HostsBelow nativeMessagingBelow = HostsBelow::configHome;
    // The kind of host description it reads, in both its folders.
    HostManifestKind hostManifest = HostManifestKind::allowedOrigins;
    // The page where the user sees (and, in Chromium's family, loads) our extension.
    std::string_view extensionsPage;
    // Where it reads native-messaging hosts for every user of the computer; empty where no
    // such folder is known.
    std::string_view systemNativeMessagingFolder;
    // A folder from which it loads our extension at every start, for every user, without a
    // click; empty where none is known. Debian's chromium launcher loads each unpacked
    // extension folder in it; Firefox takes a packed one (.xpi) named by the add-on's id.
    std::string_view systemExtensionsFolder;
    enum class ExtensionForm { unpackedFolder, packedById };
    ExtensionForm systemExtensionForm = ExtensionForm::unpackedFolder;
    // Its application id on Flathub, which a flatpak's desktop entry runs.
    std::string_view flatpakApp;

    constexpr bool hasLinuxBuild() const { return !programFiles[0].prefix.empty(); }
};

// In the order of the browser table, one row for each of its browsers. Linux has no
// Canary: Chrome's unstable channel takes its place. Firefox's ESR and release builds are
// one browser to the user; its Flatpak shows here so that it is not taken for no browser at
// all, though the bridge cannot reach it (its host runs in the sandbox, its pids in another
// namespace).
inline constexpr std::array<LinuxBrowser, 12> kLinuxBrowsers{{
    {
        .bundleID = "org.mozilla.firefox",
        .programFiles = {{{"/usr/lib/firefox-esr/firefox-esr"},
                          {"/usr/lib/firefox/firefox"},
                          {"/usr/lib64/firefox/firefox"},
                          {"/opt/firefox/firefox"},
                          {"/opt/firefox/firefox-bin"},
                          {"/snap/firefox/", "/usr/lib/firefox/firefox"},
                          {"/app/lib/firefox/firefox"}}},
        .windowClasses = {"firefox", "firefox-esr", "Navigator"},
        .commands = {"firefox-esr", "firefox"},
        .launchers = {"/usr/bin/firefox-esr", "/usr/bin/firefox", "/opt/firefox/firefox",
                      "/snap/bin/firefox"},
        .nativeMessagingFolder = ".mozilla/native-messaging-hosts",
        .nativeMessagingBelow = LinuxBrowser::HostsBelow::home,
        .hostManifest = HostManifestKind::allowedExtensions,
        .extensionsPage = "about:addons",
        .systemNativeMessagingFolder = "/usr/lib/mozilla/native-messaging-hosts",
        // Named by Firefox's own application id. Debian's ESR runs an unsigned add-on from
        // here (its extensions.unsignedScopes); a release build wants it signed.
        .systemExtensionsFolder =
            "/usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}",
        .systemExtensionForm = LinuxBrowser::ExtensionForm::packedById,
        .flatpakApp = "org.mozilla.firefox",
    },
    {.bundleID = "com.apple.Safari"},
    {.bundleID = "com.apple.SafariTechnologyPreview"},
    {
        .bundleID = "com.google.Chrome",
        .programFiles = {{{"/opt/google/chrome/chrome"}}},
        .windowClasses = {"Google-chrome"},
        .commands = {"google-chrome-stable", "google-chrome"},
        .launchers = {"/opt/google/chrome/google-chrome"},
        .nativeMessagingFolder = "google-chrome/NativeMessagingHosts",
        .extensionsPage = "chrome://extensions",
        .systemNativeMessagingFolder = "/etc/opt/chrome/native-messaging-hosts",
        .flatpakApp = "com.google.Chrome",
    },
    {
        .bundleID = "com.google.Chrome.beta",
        .programFiles = {{{"/opt/google/chrome-beta/chrome"}}},
        .windowClasses = {"Google-chrome-beta"},
        .commands = {"google-chrome-beta"},
        .launchers = {"/opt/google/chrome-beta/google-chrome-beta"},
        .nativeMessagingFolder = "google-chrome-beta/NativeMessagingHosts",
        .extensionsPage = "chrome://extensions",
        // Every channel of Chrome reads the stable one's.
        .systemNativeMessagingFolder = "/etc/opt/chrome/native-messaging-hosts",
    },
    {
        .bundleID = "com.google.Chrome.canary",
        .programFiles = {{{"/opt/google/chrome-unstable/chrome"}}},
        .windowClasses = {"Google-chrome-unstable"},
        .commands = {"google-chrome-unstable"},
        .launchers = {"/opt/google/chrome-unstable/google-chrome-unstable"},
        .nativeMessagingFolder = "google-chrome-unstable/NativeMessagingHosts",
        .extensionsPage = "chrome://extensions",
        .systemNativeMessagingFolder = "/etc/opt/chrome/native-messaging-hosts",
    },
    {
        .bundleID = "org.chromium.Chromium",
        .programFiles = {{{"/usr/lib/chromium/chromium"},
                          {"/usr/lib/chromium-browser/chromium-browser"},
                          {"/usr/lib64/chromium-browser/chromium-browser"},
                          {"/snap/chromium/", "/usr/lib/chromium-browser/chrome"}}},
        .windowClasses = {"Chromium", "Chromium-browser"},
        .commands = {"chromium", "chromium-browser"},
        .launchers = {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/snap/bin/chromium"},
        .nativeMessagingFolder = "chromium/NativeMessagingHosts",
        .extensionsPage = "chrome://extensions",
        .systemNativeMessagingFolder = "/etc/chromium/native-messaging-hosts",
        .systemExtensionsFolder = "/usr/share/chromium/extensions",
        .flatpakApp = "org.chromium.Chromium",
    },
    {
        .bundleID = "com.brave.Browser",
        .programFiles = {{{"/opt/brave.com/brave/brave"},
                          {"/snap/brave/", "/opt/brave.com/brave/brave"}}},
        .windowClasses = {"Brave-browser"},
        .commands = {"brave-browser", "brave-browser-stable", "brave"},
        .launchers = {"/opt/brave.com/brave/brave-browser", "/snap/bin/brave"},
        .nativeMessagingFolder = "BraveSoftware/Brave-Browser/NativeMessagingHosts",
        .extensionsPage = "brave://extensions",
        .flatpakApp = "com.brave.Browser",
    },
    {
        .bundleID = "com.microsoft.edgemac",
        .programFiles = {{{"/opt/microsoft/msedge/msedge"}}},
        .windowClasses = {"Microsoft-edge"},
        .commands = {"microsoft-edge", "microsoft-edge-stable"},
        .launchers = {"/opt/microsoft/msedge/microsoft-edge"},
        .nativeMessagingFolder = "microsoft-edge/NativeMessagingHosts",
        .extensionsPage = "edge://extensions",
        .systemNativeMessagingFolder = "/etc/opt/edge/native-messaging-hosts",
        .flatpakApp = "com.microsoft.Edge",
    },
    {
        .bundleID = "com.vivaldi.Vivaldi",
        .programFiles = {{{"/opt/vivaldi/vivaldi-bin"}}},
        .windowClasses = {"Vivaldi-stable"},
        .commands = {"vivaldi", "vivaldi-stable"},
        .launchers = {"/opt/vivaldi/vivaldi"},
        .nativeMessagingFolder = "vivaldi/NativeMessagingHosts",
        .extensionsPage = "vivaldi://extensions",
        .flatpakApp = "com.vivaldi.Vivaldi",
    },
    {
        .bundleID = "com.operasoftware.Opera",
        .programFiles = {{{"/usr/lib/x86_64-linux-gnu/opera/opera"},
                          {"/usr/lib/opera/opera"},
                          {"/snap/opera/", "/usr/lib/x86_64-linux-gnu/opera/opera"}}},
        .windowClasses = {"Opera"},
        .commands = {"opera"},
        .launchers = {"/usr/lib/x86_64-linux-gnu/opera/opera", "/usr/lib/opera/opera",
                      "/snap/bin/opera"},
        .nativeMessagingFolder = "opera/NativeMessagingHosts",
        .extensionsPage = "opera://extensions",
        .flatpakApp = "com.opera.Opera",
    },
    {.bundleID = "company.thebrowser.Browser"},
}};

// The row of a browser table identifier; none for an unknown one.
inline const LinuxBrowser* linuxBrowser(const QString& bundleID) {
    for (const LinuxBrowser& browser : kLinuxBrowsers) {
        if (bundleID == QLatin1String(browser.bundleID.data(), qsizetype(browser.bundleID.size())))
            return &browser;
    }
    return nullptr;
}

// The entries a list of the table fills; the rest of it is empty.
template <std::size_t N>
constexpr std::span<const std::string_view> filled(const std::array<std::string_view, N>& list) {
    std::size_t n = 0;
    while (n < N && !list[n].empty())
        ++n;
    return {list.data(), n};
}

template <std::size_t N>
constexpr std::span<const ProgramFile> filled(const std::array<ProgramFile, N>& list) {
    std::size_t n = 0;
    while (n < N && !list[n].prefix.empty())
        ++n;
    return {list.data(), n};
}

inline QString toQString(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
