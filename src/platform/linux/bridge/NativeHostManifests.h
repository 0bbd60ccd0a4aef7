#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct LinuxBrowser;

// The small description file (a "native-messaging host manifest") that tells a browser which
// program to start for our extension. The program keeps each user's right at every start, so
// that a build from source needs no install step and a moved or rebuilt one still works.
//
// These are the Chromium family's. Firefox reads another form (allowed_extensions with its
// add-on id) from ~/.mozilla/native-messaging-hosts; it joins here with the table's Firefox
// row.
namespace NativeHostManifests {

// What keep() found, and what it did.
enum class Outcome {
    Written,   // there was none, or ours named another host: ours names the host now
    Kept,      // ours already names the host: nothing written
    LeftAlone, // something that is not ours to replace is there: a link, a folder, a file
               // or folder made read-only
    Failed,    // it could not be written (the folder cannot be made, the disk is full)
};

// The file's name in a browser's folder.
QString fileName();

// The description a Chromium-family browser reads: our host's name, `host` as the program
// to start, our extension as the only one allowed to use it.
QByteArray chromiumManifest(const QString& host);

// Makes `folder`/fileName() a description of ours naming `host`, written whole or not at all,
// and only where there is none yet or ours names another program. Nothing else is ever
// replaced or removed. `why` says what was in the way (LeftAlone, Failed).
Outcome keep(const QString& folder, const QString& host, QString* why = nullptr);

// A browser of the table is installed here: one of its program files or launchers is there,
// or one of its commands is on the search path.
bool isInstalled(const LinuxBrowser& browser);

struct Kept {
    QString path;
    Outcome outcome;
    QString why;
};

// keep() in the per-user folder (under `configHome`, default $XDG_CONFIG_HOME or
// ~/.config) of every browser of the table that `installed` says is there.
std::vector<Kept>
keepForInstalledBrowsers(const QString& host, const QString& configHome = {},
                         const std::function<bool(const LinuxBrowser&)>& installed = isInstalled);

// At the program's start: keepForInstalledBrowsers() with the host that goes with this
// program, one line on stderr for each description it could not make right.
void keepForThisProgram();

} // namespace NativeHostManifests
