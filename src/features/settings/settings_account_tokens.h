#pragma once

// The fixed colours of settings_account.cpp: the same in both themes.

#include <QColor>

namespace settings_account_colours {

inline constexpr QColor kOk(0x30, 0xD1, 0x58);
inline constexpr QColor kError(0xFF, 0x45, 0x3A);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace settings_account_colours
