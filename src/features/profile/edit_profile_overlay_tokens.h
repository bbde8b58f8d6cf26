#pragma once

// The fixed colours of edit_profile_overlay.cpp: the same in both themes.

#include <QColor>

namespace edit_profile_overlay_colours {

inline constexpr QColor kOk(0x30, 0xD1, 0x58);
inline constexpr QColor kError(0xFF, 0x45, 0x3A);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace edit_profile_overlay_colours
