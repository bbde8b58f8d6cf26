#pragma once
// Sizes and the fixed press colours of the phone kit.

#include <QColor>

namespace mobilem {

inline constexpr QColor kHoverDark(255, 255, 255, 20);      // white at 0.08
inline constexpr QColor kHoverLight(0x1C, 0x15, 0x32, 13);  // #1C1532 at 0.05
inline constexpr QColor kCardDark(255, 255, 255, 13);       // white at 0.05
inline constexpr QColor kCardLight(255, 255, 255, 153);     // white at 0.6
inline constexpr QColor kInputDark(255, 255, 255, 18);      // white at 0.07
inline constexpr QColor kInputLight(255, 255, 255, 179);    // white at 0.7
inline constexpr double kAccentSoftDark = 0.18;
inline constexpr double kAccentSoftLight = 0.12;
inline constexpr int kTapFillMs = 110;
inline constexpr int kAppBarButton = 38;
inline constexpr double kAppBarButtonRadius = 12;
inline constexpr double kAppBarIcon = 20;
inline constexpr double kAppBarIconStroke = 1.9;

}  // namespace mobilem
