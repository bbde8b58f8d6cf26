#pragma once
// The few fixed colours of the settings screen that the theme roles do not carry.

#include <QColor>

namespace settingsm {
inline constexpr QColor kRailFillDark(255, 255, 255, 10);
inline constexpr QColor kRailFillLight(0, 0, 0, 8);
inline constexpr QColor kFieldFillDark(255, 255, 255, 20);
inline constexpr QColor kFieldFillLight(0, 0, 0, 15);
inline constexpr QColor kOnAccent(255, 255, 255);
inline constexpr QColor kOnAccentSoft(255, 255, 255, 204);  // white at 80 %
inline constexpr QColor kCoverTopShade(0, 0, 0, 89);
inline constexpr QColor kAuroraRing(255, 255, 255, 20);
}  // namespace settingsm
