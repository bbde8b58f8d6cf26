#pragma once

// The fixed colours of settings_security_pages.cpp: the same in both themes.

#include <QColor>

namespace settings_security_pages_colours {

inline constexpr QColor kErrorText(0xE8, 0x65, 0x7A);
inline constexpr QColor kRed(0xFF, 0x45, 0x3A);

}  // namespace settings_security_pages_colours
