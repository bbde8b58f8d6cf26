/*
 * Sets or drops the calling thread's request to keep the display on.
 */
#include "platform/wake_lock/win/display_request_win.h"

#include <windows.h>

namespace platform::win {

bool keepDisplayOn(bool on, std::string &error) {
    // ES_CONTINUOUS alone clears the earlier display request.
    const EXECUTION_STATE state = on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED) : ES_CONTINUOUS;
    // Success returns the previous state, which is not zero.
    if (SetThreadExecutionState(state) != 0) return true;
    error = "SetThreadExecutionState failed with error " + std::to_string(GetLastError());
    return false;
}

}  // namespace platform::win
