#pragma once
// Sizes of the member tag badge and its editor.

#include <QColor>

namespace membertag {

inline constexpr double kTextSize = 11;
inline constexpr double kPadX = 6, kPadY = 2;
inline constexpr double kRadius = 6;
inline constexpr double kLuminanceEdge = 0.179;
inline constexpr int kLabelMax = 24;
inline constexpr int kColourMax = 6;
inline constexpr QColor kDarkText(0, 0, 0);
inline constexpr QColor kLightText(255, 255, 255);

}  // namespace membertag
