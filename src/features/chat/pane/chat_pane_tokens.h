#pragma once
// Colours of the conversation pane that are the same in every theme.

#include <QColor>

namespace pane {
inline constexpr QColor kJumpShadow(0, 0, 0, 51);  // black at 0.2 under the jump button
inline constexpr QColor kBadgeText(255, 255, 255);
inline constexpr QColor kDayLabelDark(255, 255, 255, 191);  // white at 0.75 on dark plates
inline constexpr QColor kDanger(0xFF, 0x6B, 0x7E);
inline constexpr QColor kOnAccent(255, 255, 255);              // texts on accent-filled buttons
inline constexpr QColor kDangerFill(0xFF, 0x4D, 0x67, 33);     // at 0.13
inline constexpr QColor kHeaderMutedDark(255, 255, 255, 138);  // white at 0.54
inline constexpr QColor kHeaderIconDark(255, 255, 255, 153);   // white at 0.6
}  // namespace pane
