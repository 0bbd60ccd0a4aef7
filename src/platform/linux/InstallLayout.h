#pragma once

#include <QString>

// Where the program finds the files that go with it, from its own folder: installed, they sit
// in the prefix's share and libexec folders beside its bin folder (wherever the prefix was
// put); built, in the build folder beside the program. Each lookup takes the program's folder
// (empty: this process's own).
namespace InstallLayout {

// The program's shared files (the browser extension, the help page): <prefix>/share/brisko-desk
// beside an installed program, share/brisko-desk in a build folder; empty when neither is there.
QString dataFolder(const QString& programFolder = {});

// The unpacked browser extension in it; empty when it is not there.
QString extensionFolder(const QString& programFolder = {});

// The browsers' native-messaging host that goes with the program: in <prefix>/libexec/brisko-desk
// when installed, beside the program in a build folder; empty when it is not there.
QString nativeHost(const QString& programFolder = {});

// The program runs from an install (not from its build folder): the prefix's shared files and
// its host are both where an install puts them.
bool isInstalled(const QString& programFolder = {});

// What the login item starts. An installed program names itself. One run from its build
// folder names the program of our installed desktop entry (what the application menu starts),
// which outlives a rebuild or a moved checkout, and itself only when there is none.
QString loginProgram();

// The program that desktop entry starts (its Exec, found on the search path), when the entry
// is in the desktop's application folders and the program is there; else empty.
QString desktopEntryProgram();

} // namespace InstallLayout
