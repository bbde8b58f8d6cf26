#pragma once

// The fixed colours of profile_cover.cpp: the same in both themes.

#include <QColor>

namespace profile_cover_colours {

inline constexpr QColor kVeilTop(0, 0, 0, 38);     // black at 0.149
inline constexpr QColor kVeilBottom(0, 0, 0, 64);  // black at 0.251
inline constexpr QColor kClear(0, 0, 0, 0);
inline constexpr QColor kChipFill(0, 0, 0, 128);
inline constexpr QColor kChipBorder(255, 255, 255, 51);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace profile_cover_colours
