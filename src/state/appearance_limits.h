#pragma once
// The appearance values the settings document reads and the setters write: the glass of each
// theme variant and the wallpaper dimming's range.

namespace appearance_limits {

inline constexpr double kGlassPresets[] = {0.0, 0.25, 0.55};
inline constexpr double kScrimMin = 0.2;
inline constexpr double kScrimMax = 0.92;

}  // namespace appearance_limits
