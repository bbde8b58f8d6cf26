/*
 * Compile-time constants with no state or code to run: colours and opacities come as Dark and
 * Light pairs, so a change to one theme's value leaves the other alone, while sizes and durations
 * hold for both.
 */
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
inline constexpr double kLensBordDark = 0.6;
inline constexpr double kLensBordLight = 0.4;
inline constexpr double kLensBgDark = 0.42;
inline constexpr double kLensBgLight = 0.22;
inline constexpr QColor kShellBgDark(8, 8, 12);
inline constexpr QColor kShellBgLight(250, 248, 255);
// Alpha 140 is about 0.55 (140 / 255 = 0.549), heavier than the 102 of the light scrim.
inline constexpr QColor kScrimDark(4, 2, 10, 140);
inline constexpr QColor kScrimLight(32, 20, 80, 102);  // alpha 0.4
inline constexpr int kLongPressMs = 500;
inline constexpr int kPressScaleMs = 90;
inline constexpr int kSlideInMs = 280;
inline constexpr int kAppBarGap = 12;
inline constexpr double kAppBarTitleSize = 21;
inline constexpr int kAppBarTitleWeight = 800;
inline constexpr int kAppBarPadH = 16;
inline constexpr int kAppBarPadV = 8;

}  // namespace mobilem
