#pragma once
// The fixed colours of the in-window picture-in-picture card: dark in every theme.

#include <QColor>

namespace video_pip {

inline constexpr QColor kCard(12, 12, 16);
inline constexpr QColor kShadow(0, 0, 0, 140);
inline constexpr QColor kScrim(0, 0, 0, 89);
inline constexpr QColor kButton(0, 0, 0, 102);
inline constexpr QColor kButtonHover(255, 255, 255, 46);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace video_pip
