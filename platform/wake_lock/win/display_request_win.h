#pragma once
// The Win32 half of the wake lock, free of Qt: the thread's execution state asks the system to
// keep the display on. Called on the UI thread, whose state it sets.

#include <string>

namespace platform::win {

/// Keeps the display on (`on`) or lets it turn off again. False with the system's reason in
/// `error` when the call was refused. Never throws.
bool keepDisplayOn(bool on, std::string &error);

}  // namespace platform::win
