#pragma once
// The fixed colours of the forum topic views: the menu rows' icon plates, the play mark over a
// video tile and the dim behind the topic info panel (black at 60 %).

#include <QColor>

namespace topics_ui {

inline constexpr QColor kPlateBlue(0x0A, 0x84, 0xFF);
inline constexpr QColor kPlateGreen(0x30, 0xD1, 0x58);
inline constexpr QColor kPlateOrange(0xFF, 0x9F, 0x0A);
inline constexpr QColor kPlayScrim(0, 0, 0, 110);
inline constexpr QColor kInfoDim(0, 0, 0, 153);

}  // namespace topics_ui
