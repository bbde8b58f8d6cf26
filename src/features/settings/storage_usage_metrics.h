#pragma once
// Sizes and durations of the storage chart of the data section, in logical pixels, radians and
// milliseconds.

namespace storagem {
inline constexpr double kRing = 168;     // the ring's square
inline constexpr double kStroke = 16;    // every stroke, round ends
inline constexpr double kRingInset = 8;  // radius = half the width minus this
inline constexpr double kGapRad = 0.08;  // between segments, when there are two or more
inline constexpr double kMinSweepRad = 0.001;
inline constexpr double kTotalSize = 22;    // the centre's total, bold
inline constexpr double kCaptionSize = 11;  // "Занятое место" under it, dim
inline constexpr double kCentreGap = 2;
inline constexpr double kLegendTop = 16;
inline constexpr double kLegendPadY = 7;
inline constexpr double kLegendLine = 18;
inline constexpr double kSwatch = 10;
inline constexpr double kSwatchRadius = 3;
inline constexpr double kSwatchGap = 10;
inline constexpr double kLegendSize = 14;
inline constexpr double kLegendColumnGap = 12;
inline constexpr double kPadX = 16;
inline constexpr double kPadTop = 16;
inline constexpr double kPadBottom = 8;
inline constexpr int kDrawMs = 700;
}  // namespace storagem
