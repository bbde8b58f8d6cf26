#pragma once

// The fixed colours of edit_info_view.cpp: the same in both themes.

#include <QColor>

namespace edit_info_view_colours {

inline constexpr QColor kWhite(255, 255, 255);

}  // namespace edit_info_view_colours
