#pragma once

// The fixed colours of totp_setup.cpp: the same in both themes.

#include <QColor>

namespace totp_setup_colours {

inline constexpr QColor kRed(0xFF, 0x45, 0x3A);
inline constexpr QColor kGreen(0x30, 0xD1, 0x58);
inline constexpr QColor kAmber(0xFF, 0xB8, 0x00);
inline constexpr QColor kBlack(0, 0, 0);
inline constexpr QColor kClear(0, 0, 0, 0);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kWhiteA128(255, 255, 255, 128);

}  // namespace totp_setup_colours
