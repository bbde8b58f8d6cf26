#pragma once
// The host's start-up behind both entries (main on Linux, wWinMain on Windows): the application
// object, the engine project from the "data" folder next to the program, and the main window,
// run until that window closes. Free of Qt, so that the Windows entry can call it.

#include <string>
#include <vector>

namespace host {

/// Runs the program with `arguments`, the entry-point arguments as UTF-8. Gives the exit code:
/// 0 after the main window was closed, 1 when it could not be created.
int runHost(int argc, char **argv, const std::vector<std::string> &arguments);

}  // namespace host
