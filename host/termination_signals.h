#pragma once
// Ending the program the way its window's close button does when the system asks it to stop
// (a terminal's Ctrl+C, a session ending, a service manager's stop), so that stores are closed
// and the exit code is 0 instead of death by signal.

#include <functional>

namespace host {

/// Calls `onRequest` on the main thread, from the event loop, each time the program is asked to
/// stop. Install once, after the application object exists. Does nothing where the system asks
/// through the window instead.
void onTerminationRequest(std::function<void()> onRequest);

}  // namespace host
