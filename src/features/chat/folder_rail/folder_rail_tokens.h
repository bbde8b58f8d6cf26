#pragma once

// The fixed colours of folder_rail.cpp: the same in both themes.

#include <QColor>

namespace folder_rail_colours {

inline constexpr QColor kWhite(255, 255, 255);

}  // namespace folder_rail_colours
