#pragma once
// The fixed colours of the viewer's video page and its control bar: the viewer is dark in every
// theme.

#include <QColor>

namespace viewer_video {

inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kSpinner(255, 255, 255, 204);
inline constexpr QColor kPlayDiscFill(0, 0, 0, 102);
inline constexpr QColor kBar(0x17, 0x17, 0x1E, 240);
inline constexpr QColor kBarShadow(0, 0, 0, 89);
inline constexpr QColor kMenu(0x20, 0x20, 0x28, 245);
inline constexpr QColor kMenuShadow(0, 0, 0, 102);
inline constexpr QColor kBadgeFill(0x17, 0x17, 0x1E);
inline constexpr QColor kHover(255, 255, 255, 31);
inline constexpr QColor kRowHover(255, 255, 255, 20);
inline constexpr QColor kDivider(255, 255, 255, 31);
inline constexpr QColor kIcon(255, 255, 255, 242);
inline constexpr QColor kTime(255, 255, 255, 230);
inline constexpr QColor kTrack(255, 255, 255, 64);
inline constexpr QColor kBuffered(255, 255, 255, 51);
inline constexpr QColor kAccent(0x5C, 0xA8, 0xEB);
inline constexpr QColor kRowRate(255, 255, 255, 153);
inline constexpr QColor kRowLabel(255, 255, 255, 242);

}  // namespace viewer_video
