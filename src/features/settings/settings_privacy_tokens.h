#pragma once

// The fixed colours of settings_privacy.cpp: the same in both themes.

#include <QColor>

namespace settings_privacy_colours {

inline constexpr QColor kRgb00C7BE(0x00, 0xC7, 0xBE);
inline constexpr QColor kRgb0A84FF(0x0A, 0x84, 0xFF);
inline constexpr QColor kRgb30D158(0x30, 0xD1, 0x58);
inline constexpr QColor kRgb40C8E0(0x40, 0xC8, 0xE0);
inline constexpr QColor kRgb8E8E93(0x8E, 0x8E, 0x93);
inline constexpr QColor kRgbBF5AF2(0xBF, 0x5A, 0xF2);
inline constexpr QColor kRgbFF9F0A(0xFF, 0x9F, 0x0A);
inline constexpr QColor kRgbFFB800(0xFF, 0xB8, 0x00);

}  // namespace settings_privacy_colours
