#pragma once
// The host's start-up behind both entries (main on Linux, wWinMain on Windows): the application
// object, the engine project from the "data" folder next to the program, and the main window,
// run until that window closes. Free of Qt, so that the Windows entry can call it.

#include <chrono>
#include <string>
#include <vector>

namespace host {

/// Runs the program with `arguments`, the entry-point arguments as UTF-8. Gives the exit code:
/// 0 after the main window was closed, 1 when it could not be created.
int runHost(int argc, char **argv, const std::vector<std::string> &arguments);

/// UI thread, as the program ends, once its windows are gone: runs the event loop until what
/// their teardown left behind has ended (the resumes it posted for downloads it cut off, the
/// results of work on the shared thread pool), so that the coroutines waiting for them run to
/// their end and free what they hold, or until `budget` has passed. True when nothing is left.
/// Work still queued on the shared pool when the budget ends is dropped unstarted: the pool is
/// waited for as the application object goes, and that wait then covers only the work already
/// running. None of it is durable: the outbox, the drafts and the snapshots were written as the
/// windows went.
bool finishLeftoverWork(std::chrono::milliseconds budget);

}  // namespace host
