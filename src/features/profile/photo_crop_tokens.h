#pragma once

// The fixed colours of photo_crop.cpp: the same in both themes.

#include <QColor>

namespace photo_crop_colours {

inline constexpr QColor kError(0xE8, 0x65, 0x7A);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace photo_crop_colours
