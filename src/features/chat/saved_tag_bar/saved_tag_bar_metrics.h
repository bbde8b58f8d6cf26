#pragma once
// Sizes of the saved tag bar, in logical pixels.

namespace savedtagm {

inline constexpr double kRowHeight = 44;
inline constexpr double kSidePad = 14;
inline constexpr double kGap = 8;
inline constexpr double kChipHeight = 26;
inline constexpr double kChipPadX = 12;
inline constexpr double kChipText = 12.5;
inline constexpr double kHeaderFillOpacity = 0.65;

}  // namespace savedtagm
