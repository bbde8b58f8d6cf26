#pragma once
// Colours of the chat info modal that are the same in every theme: the row plates, the red of
// destructive actions and the default member gradient.

#include <QColor>

namespace chatinfo {

inline constexpr QColor kPlateMedia(0x34, 0xC7, 0x59);
inline constexpr QColor kPlateMembers(0x0A, 0x84, 0xFF);
inline constexpr QColor kPlateLink(0x5E, 0x5C, 0xE6);
inline constexpr QColor kPlateStats(0xFF, 0x9F, 0x0A);
inline constexpr QColor kPlateAdmins(0x30, 0xB0, 0xC7);
inline constexpr QColor kPlatePermissions(0xAF, 0x52, 0xDE);
inline constexpr QColor kPlateSettings(0x8E, 0x8E, 0x93);
inline constexpr QColor kPlateBanned(0xFF, 0x37, 0x5F);
inline constexpr QColor kPlateRecent(0xFF, 0xCC, 0x00);
inline constexpr QColor kRed(0xFF, 0x45, 0x3A);
inline constexpr auto kDefaultMemberGradient = "linear-gradient(135deg,#7C5CFF,#5B3BE8)";

}  // namespace chatinfo
