#pragma once
// Sizes of the folder rail buttons, in logical pixels and milliseconds.

namespace folderrailm {

inline constexpr double kFillRadius = 16;
inline constexpr double kHoverOpacity = 0.6;
inline constexpr double kButtonWidth = 64;
inline constexpr double kPadTop = 7;
inline constexpr double kPadBottom = 6;
inline constexpr double kNamePadX = 4;

inline constexpr double kGlyph = 34;
inline constexpr double kGlyphFont = 17;
inline constexpr double kNameGap = 4;
inline constexpr double kNameSize = 10;
inline constexpr double kNameHeight = 13;

inline constexpr double kBadgeHeight = 16;
inline constexpr double kBadgeMinWidth = 16;
inline constexpr double kBadgePadX = 4.5;
inline constexpr double kBadgeBorder = 1.5;
inline constexpr double kBadgeText = 10;
inline constexpr double kBadgeAbove = 5;  // over the glyph's upper right corner
inline constexpr double kBadgeRight = 7;

inline constexpr int kLongPressMs = 500;

}  // namespace folderrailm
