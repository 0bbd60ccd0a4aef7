#pragma once

#include "platform/linux/LinuxBrowsers.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The small description file (a "native-messaging host manifest") that tells a browser which
// program to start for our extension. The program keeps each user's right at every start, so
// that a build from source needs no install step and a moved or rebuilt one still works.
// Chromium's family and Firefox read one each of their own kind (LinuxBrowsers.h).
namespace NativeHostManifests {

// What keep() found, and what it did.
enum class Outcome {
    Written,   // there was none, or ours named another host or extension: ours names the
               // host now
    Kept,      // ours already names the host: nothing written
    LeftAlone, // something that is not ours to replace is there: a link, a folder, a file
               // or folder made read-only
    Failed,    // it could not be written (the folder cannot be made, the disk is full)
};

// The file's name in a browser's folder.
QString fileName();

// The description a browser of that kind reads: our host's name, `host` as the program to
// start, our extension (by its origin in Chromium's family, by its id in Firefox) as the only
// one allowed to use it.
QByteArray manifest(HostManifestKind kind, const QString& host);

// Makes `folder`/fileName() a description of ours of that kind naming `host`, written whole or
// not at all, and only where there is none yet or ours names another program or extension.
// Nothing else is ever replaced or removed. `why` says what was in the way (LeftAlone,
// Failed).
Outcome keep(const QString& folder, HostManifestKind kind, const QString& host,
             QString* why = nullptr);

// A browser of the table is installed here: one of its program files or launchers is there,
// or one of its commands is on the search path.
bool isInstalled(const LinuxBrowser& browser);

struct Kept {
    QString path;
    Outcome outcome;
    QString why;
};

// The user's folders that the browsers' own per-user folders are below.
struct UserFolders {
    QString home;       // default: the home folder
    QString configHome; // default: $XDG_CONFIG_HOME, else ~/.config
};

// keep() in the per-user folder of every browser of the table that `installed` says is there,
// with the kind of description that browser reads.
std::vector<Kept>
keepForInstalledBrowsers(const QString& host, const UserFolders& below = {},
                         const std::function<bool(const LinuxBrowser&)>& installed = isInstalled);

// At the program's start: keepForInstalledBrowsers() with the host that goes with this
// program, one line on stderr for each description it could not make right.
void keepForThisProgram();

} // namespace NativeHostManifests
