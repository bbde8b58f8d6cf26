/*
 * Compile-time constants that several sources can include without clashing definitions; besides
 * lengths they hold the text field's limits in lines, an opacity and a luminance threshold between
 * 0 and 1.
 */
#pragma once
// The suggested-posts box's sizes in logical pixels.

namespace suggest_metrics {

inline constexpr int kCardMaxWidth = 460;
inline constexpr int kCardMaxHeight = 560;
inline constexpr int kCardMargin = 18;
inline constexpr double kCardRadius = 18;
inline constexpr int kWindowMargin = 24;
inline constexpr double kTitleSize = 16;
inline constexpr double kBodySize = 13.5;
inline constexpr double kButtonSize = 13.5;
inline constexpr int kButtonHeight = 38;
inline constexpr int kCompactButtonHeight = 30;
inline constexpr int kButtonPadding = 16;
inline constexpr double kButtonRadius = 10;
inline constexpr int kFieldMinLines = 3;
inline constexpr int kFieldMaxLines = 6;
inline constexpr int kFieldPadding = 8;
inline constexpr double kFieldRadius = 12;
inline constexpr double kRowRadius = 14;
inline constexpr int kRowPadding = 12;
inline constexpr int kGap = 10;
inline constexpr int kListMaxHeight = 420;
inline constexpr double kBusyOpacity = 0.5;
// A fill above this relative luminance takes the near-black label; one at exactly 0.55 still takes
// white.
inline constexpr double kLabelLuminanceEdge = 0.55;

}  // namespace suggest_metrics
