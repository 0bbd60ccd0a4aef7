#pragma once

#include <optional>

// The program's command line, read before anything starts (no display needed): --help and
// --version print and end the run, and an option or argument the program does not know ends
// it with a message that says so. Qt's own options (-platform, -display, -style, ...) and
// whatever follows --webEngineArgs are Qt's and the web engine's, and pass unread.
//
// The exit code when the run ends here: 0 after --help or --version, 2 for a command line
// the program cannot use; none when the program is to start.
std::optional<int> handleCommandLine(int argc, char** argv);
