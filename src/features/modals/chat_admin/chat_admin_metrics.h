/*
 * Supplies compile-time dimensions, as inline constants that several sources can include without
 * clashing, for a header, a primary button, chips, text fields, toggles and round buttons.
 */
#pragma once
// Sizes of the administration form kit, in logical pixels.

namespace modkit {

inline constexpr double kHeaderHeight = 52;
inline constexpr double kBackButton = 40;
inline constexpr double kBackIcon = 22;
inline constexpr double kHeaderTitleSize = 16;
inline constexpr double kHeaderPadX = 6;

inline constexpr double kPrimaryHeight = 46;
inline constexpr double kPrimaryRadius = 12;
inline constexpr double kPrimaryTextSize = 15;

inline constexpr double kChipTextSize = 11.5;
inline constexpr double kChipPadX = 8;
inline constexpr double kChipHeight = 20;
// Half of kChipHeight, 20 / 2 = 10, so a chip of that height gets fully rounded ends.
inline constexpr double kChipRadius = 10;

inline constexpr double kFieldRadius = 12;
inline constexpr double kFieldPadX = 14;
inline constexpr double kFieldPadY = 11;
inline constexpr double kFieldTextSize = 15;
inline constexpr double kFieldPrefixGap = 4;
// A count of lines, not pixels, hence an int among the doubles.
inline constexpr int kFieldMaxLines = 6;

inline constexpr double kToggleHeight = 52;
inline constexpr double kTogglePadX = 16;
inline constexpr double kToggleTextSize = 15;

inline constexpr double kRoundButton = 34;
inline constexpr double kRoundIcon = 18;

}  // namespace modkit
