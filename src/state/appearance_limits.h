#pragma once
// The appearance values the settings document reads and the setters write: the glass of each
// theme variant, the wallpaper dimming's range and the text scale's range.

namespace appearance_limits {

inline constexpr double kGlassPresets[] = {0.0, 0.25, 0.55};
inline constexpr double kScrimMin = 0.2;
inline constexpr double kScrimMax = 0.92;
inline constexpr double kFontScaleMin = 0.85;
inline constexpr double kFontScaleMax = 1.3;

}  // namespace appearance_limits
