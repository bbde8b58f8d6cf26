#pragma once
// The title bar of a top-level window follows the system's light or dark application theme where
// the platform lets a program choose it (Windows); elsewhere the window manager draws it. Free of
// Qt, so that the Windows half of the host can implement it.

#include <cstdint>

namespace host {

/// Gives `nativeWindow` a dark title bar when applications use the dark theme and a light one
/// otherwise; leaves it as it is when the setting cannot be read.
void applySystemTheme(std::uintptr_t nativeWindow);

/// Applies the theme again when `nativeMessage`, a platform message for a top-level window,
/// reports that the system's colours changed.
void onNativeWindowMessage(const void *nativeMessage);

}  // namespace host
