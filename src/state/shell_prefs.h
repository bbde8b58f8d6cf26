#pragma once
// Preference keys and bounds of the window shell's own settings.

namespace shellprefs {

/// The chat list's width in logical pixels; default 332, kept within 84..520.
inline constexpr char kSidebarWidthKey[] = "ui.sidebarWidth";
inline constexpr double kSidebarDefault = 332.0;
inline constexpr double kSidebarMin = 84.0;
inline constexpr double kSidebarMax = 520.0;

}  // namespace shellprefs
