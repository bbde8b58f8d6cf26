/*
 * Defines constexpr colours as red, green, blue and, for the translucent blacks and whites, alpha
 * from 0 to 255. Some entries share a value, yet each is a separate constant, so changing one
 * leaves its twins alone.
 */
#pragma once

// The fixed colours of app_drawer.cpp: the same in both themes.

#include <QColor>

namespace app_drawer_colours {

inline constexpr QColor kProfileColor(0x0A, 0x84, 0xFF);
inline constexpr QColor kServerColor(0x5E, 0x5C, 0xE6);
inline constexpr QColor kSavedColor(0xFF, 0x9F, 0x0A);
inline constexpr QColor kSettingsColor(0x8E, 0x8E, 0x93);
inline constexpr QColor kNightColor(0x5E, 0x5C, 0xE6);
inline constexpr QColor kGiftsColor(0xBF, 0x5A, 0xF2);
inline constexpr QColor kQueueColor(0xFF, 0x9F, 0x0A);
inline constexpr QColor kReportsColor(0xFF, 0x45, 0x3A);
inline constexpr QColor kNoticesColor(0xFF, 0xB8, 0x00);
inline constexpr QColor kDeskColor(0x5E, 0x5C, 0xE6);
inline constexpr QColor kAdminColor(0xBF, 0x5A, 0xF2);
inline constexpr QColor kToggleOffDark(0x39, 0x39, 0x3D);
inline constexpr QColor kToggleOffLight(0xE0, 0xE0, 0xE4);
inline constexpr QColor kBlackA64(0, 0, 0, 64);
// The cast cuts the fraction off: 255 * 0.15 / 3 = 12.75 becomes alpha 12.
inline constexpr QColor kBlackAint_255_0_15_3(0, 0, 0, int(255 * 0.15 / 3));
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kWhiteA64(255, 255, 255, 64);
// Cut down as well: 17.85 becomes 17, and 22.95 in the next constant becomes 22.
inline constexpr QColor kWhiteAint_255_0_07(255, 255, 255, int(255 * 0.07));
inline constexpr QColor kWhiteAint_255_0_09(255, 255, 255, int(255 * 0.09));

}  // namespace app_drawer_colours
