#pragma once

// The fixed colours of chat_settings_view.cpp: the same in both themes.

#include <QColor>

namespace chat_settings_view_colours {

inline constexpr QColor kClear(0, 0, 0, 0);

}  // namespace chat_settings_view_colours
