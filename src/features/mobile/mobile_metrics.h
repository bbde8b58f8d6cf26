#pragma once
// Sizes and the fixed press colours of the phone kit.

#include <QColor>

namespace mobilem {

inline constexpr QColor kHoverDark(255, 255, 255, 20);      // white at 0.08
inline constexpr QColor kHoverLight(0x1C, 0x15, 0x32, 13);  // #1C1532 at 0.05
inline constexpr int kTapFillMs = 110;
inline constexpr int kAppBarButton = 38;
inline constexpr double kAppBarButtonRadius = 12;
inline constexpr double kAppBarIcon = 20;
inline constexpr double kAppBarIconStroke = 1.9;

}  // namespace mobilem
