#pragma once

// How the Linux builds of our browsers show up on the desktop: their window class and
// the programs that start them, as the browser table of LinuxBrowsers.h tells. Plain QtCore.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The browser whose windows carry this WM_CLASS class name (letter case ignored).
std::optional<QString> bundleIDForWindowClass(const QByteArray& className);

// Whether a program file of this base name is one of our browsers' main programs
// ("chrome", "chromium", "msedge"...): then an unknown folder (a relocated install)
// still lets the window class decide.
bool isBrowserProgramName(const QString& baseName);

struct BrowserLauncher {
    QStringList commands;      // looked up on the search path, in this order
    QStringList absolutePaths; // the packages' usual places, tried after that
};

// Empty for identifiers without a Linux build (Safari, Arc) and unknown ones.
BrowserLauncher launcherFor(const QString& bundleID);

// The program that starts this browser: its commands looked up in `searchPath` (empty:
// $PATH), of which only absolute folders count ("." or "bin" would run whatever the working
// folder holds), then the packages' usual places under `rootDir`. Empty when none is there.
QString findBrowserProgram(const QString& bundleID, const QStringList& searchPath = {},
                           const QString& rootDir = {});

// Starts a browser program on its own, with no shell. It reads nothing from us and its output
// goes to /dev/null, not to the terminal Brisko was started from. False when it did not start.
bool startBrowserProgram(const QString& program, const QStringList& arguments);

// Opens an address with the desktop's own opener (xdg-open, looked up as above), started as a
// browser is: its output, and that of the browser it starts, go to /dev/null. False when
// there is no opener or it did not start.
bool openWithDesktopOpener(const QUrl& url, const QStringList& searchPath = {});

// Every identifier of the browser table, with or without a Linux build: a stand-in
// identifier for some other program must never be mistaken for one of these.
bool isBrowserTableID(const QString& bundleID);
