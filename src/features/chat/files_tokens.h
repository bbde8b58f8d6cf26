#pragma once
// The fixed colours of the file views: the send preview's scrim and violet send button, the
// dark plates and pills drawn over pictures in the attachment menu.

#include <QColor>

namespace files_tokens {

inline constexpr QColor kScrim(0, 0, 0, 153);  // black at 0.6
inline constexpr QColor kSendFrom(0x8B, 0x6C, 0xFF);
inline constexpr QColor kSendTo(0x5B, 0x3B, 0xE8);
inline constexpr QColor kPlate(0x1C, 0x1C, 0x22);
inline constexpr QColor kPlateText(255, 255, 255, 220);
inline constexpr QColor kPill(0, 0, 0, 140);
inline constexpr QColor kBadgeIdle(0, 0, 0, 90);
inline constexpr QColor kBadgeRing(255, 255, 255, 230);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kDanger(0xFF, 0x5A, 0x5F);  // error texts, on either theme

}  // namespace files_tokens
