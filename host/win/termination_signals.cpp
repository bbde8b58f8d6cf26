#include "host/termination_signals.h"

namespace host {

// Windows asks a windowed program to stop through its window (WM_CLOSE, WM_ENDSESSION), which the
// frame already turns into a close.
void onTerminationRequest(std::function<void()>) {}

}  // namespace host
