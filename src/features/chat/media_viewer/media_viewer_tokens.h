#pragma once
// The media viewer's colours: it is dark whatever the theme. Its backdrop (drawn at 95 %), the
// round buttons, the shades of its bars, the thumbnail strip and the danger row of its menu.

#include <QColor>

namespace viewer {

inline constexpr QColor kBackdrop(5, 5, 7);
inline constexpr QColor kButton(0, 0, 0, 115);
inline constexpr QColor kButtonHover(60, 60, 66, 190);
inline constexpr QColor kShade(0, 0, 0, 150);
inline constexpr QColor kStrip(0, 0, 0, 140);
inline constexpr QColor kThumbFill(24, 24, 28);
inline constexpr QColor kThumbBorder(255, 255, 255, 56);
inline constexpr QColor kDimText(255, 255, 255, 170);
inline constexpr QColor kPlayDiscFill(0, 0, 0, 140);
inline constexpr QColor kDanger(0xFF, 0x5A, 0x5F);
inline constexpr QColor kDangerHover(0xFF, 0x5A, 0x5F, 30);

}  // namespace viewer
