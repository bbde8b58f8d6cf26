#pragma once
// The end of a chat sub-window: hide the window, then close it, once per window whatever asks
// for it (its close button, "window_close" from another window, both at once). Failures of
// either step are logged and ignored.

#include "platform/multi_window/multi_window.h"

#include <QCoro/QCoroTask>

namespace mini {

/// Hides and closes the window of `controller` on its first call for that window; later calls
/// return at once. The window's state is neither flushed nor disposed here.
QCoro::Task<> shutdownSubWindow(platform::WindowController controller);
/// Whether the window's shutdown has begun (for tests).
bool subWindowShuttingDown(qint64 windowId);

/// The window's own channel: "window_close" shuts the window down, any other method does
/// nothing. Lives while `context` does.
void installWindowCloseHandler(const platform::WindowController &controller, QObject *context);

/// Makes the window frameless and shows it; failures are logged (the window stays hidden when
/// it cannot be shown).
QCoro::Task<> showFrameless(QPointer<platform::Engine> engine);

}  // namespace mini
