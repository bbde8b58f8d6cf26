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
inline constexpr QColor kSoftTextDark(255, 255, 255, 128);  // secondary labels in the dark theme, white at 50 %
inline constexpr QColor kCoverTopShade(0, 0, 0, 89);
inline constexpr QColor kAuroraRing(255, 255, 255, 20);
// Icon plates of the section rows and the support form.
inline constexpr QColor kPlateRed(0xFF, 0x45, 0x3A);
inline constexpr QColor kPlateBlue(0x0A, 0x84, 0xFF);
inline constexpr QColor kPlateGreen(0x30, 0xD1, 0x58);
inline constexpr QColor kPlatePurple(0xBF, 0x5A, 0xF2);
inline constexpr QColor kPlateGrey(0x8E, 0x8E, 0x93);
}  // namespace settingsm

namespace supportm {
inline constexpr QColor kBarrier(0, 0, 0, 170);     // black at 2/3 under the support form
inline constexpr QColor kRemoveFill(0, 0, 0, 230);  // the tile's remove circle, black at 0.9
inline constexpr QColor kRemoveCross(255, 255, 255);
inline constexpr QColor kSoftDark(255, 255, 255, 128);  // the soft text of the dark theme
}  // namespace supportm

namespace foldersubm {
inline constexpr QColor kHeroPlateColor(0x40, 0xC8, 0xE0);
inline constexpr QColor kCreatePlate(0x30, 0xD1, 0x58);
inline constexpr QColor kBin(0xFF, 0x45, 0x3A);
inline constexpr auto kRecColor = "#34C759";  // the plate of every recommended folder, and its folder's colour
}  // namespace foldersubm
