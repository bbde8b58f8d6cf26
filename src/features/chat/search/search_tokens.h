#pragma once
// Colours of the in-chat search bar and the date calendar that are the same in every theme.

#include <QColor>

namespace chat_search {
inline constexpr QColor kOnAccent(255, 255, 255);   // day numbers on the accent disc and on pictures
inline constexpr QColor kPictureVeil(0, 0, 0, 89);  // black at 35 % over a day's picture
inline constexpr QColor kDanger(0xFF, 0x4D, 0x67);  // the delete buttons
}  // namespace chat_search
