#pragma once

// The fixed colours of saved_tag_bar.cpp: the same in both themes.

#include <QColor>

namespace saved_tag_bar_colours {

inline constexpr QColor kBlack(0, 0, 0);

}  // namespace saved_tag_bar_colours
