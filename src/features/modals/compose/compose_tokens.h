#pragma once
// Colours of the creation modals that are the same in every theme: the compose card's scrim,
// fill and border, and the violet gradient of the invite buttons.

#include <QColor>

namespace compose {

inline constexpr QColor kComposeScrim(0, 0, 0, 136);
inline constexpr QColor kComposeCardFill(0x1A, 0x14, 0x28);
inline constexpr QColor kComposeCardBorder(255, 255, 255, 51);  // white at 0.2
inline constexpr QColor kComposeText(255, 255, 255);
inline constexpr QColor kComposeDim(255, 255, 255, 140);
inline constexpr QColor kComposeFieldFill(255, 255, 255, 18);
inline constexpr QColor kComposeHover(255, 255, 255, 20);
inline constexpr QColor kComposeCursor(0x9B, 0x7C, 0xFF);
inline constexpr QColor kGradientFrom(0x7C, 0x5C, 0xFF);
inline constexpr QColor kGradientTo(0x5B, 0x3B, 0xE8);

}  // namespace compose
