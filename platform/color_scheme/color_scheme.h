#pragma once
// The desktop's light or dark preference, which the toolkit does not report: the appearance
// portal's "color-scheme" on Linux, "AppsUseLightTheme" on Windows, else the palette's lightness.
// UI thread only.

namespace platform {

/// True when the desktop asks applications for a dark appearance.
bool systemPrefersDark();

}  // namespace platform
