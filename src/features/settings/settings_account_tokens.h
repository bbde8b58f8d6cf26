#pragma once

// The fixed colours of settings_account.cpp: the same in both themes.

#include <QColor>

namespace settings_account_colours {

inline constexpr QColor kOk(0x30, 0xD1, 0x58);
inline constexpr QColor kError(0xFF, 0x45, 0x3A);
inline constexpr QColor kVeilTop(0, 0, 0, 38);     // black at 0.149
inline constexpr QColor kVeilBottom(0, 0, 0, 64);  // black at 0.251
inline constexpr QColor kChipFill(0, 0, 0, 128);
inline constexpr QColor kChipBorder(255, 255, 255, 51);
inline constexpr QColor kBlackA0(0, 0, 0, 0);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace settings_account_colours
