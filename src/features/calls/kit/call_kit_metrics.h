#pragma once
// Sizes and durations of the call views' kit (logical pixels, milliseconds).

namespace call_kit {

// The button pill.
inline constexpr double kPillRadius = 18;
inline constexpr int kPillPadding = 6;
inline constexpr int kPillGap = 7;
inline constexpr int kDividerWidth = 1;
inline constexpr int kDividerHeight = 24;
inline constexpr int kDividerSpace = 3;

// Its buttons.
inline constexpr int kButtonSide = 40;
inline constexpr int kDangerWidth = 56;
inline constexpr double kButtonRadius = 13;
inline constexpr double kButtonIcon = 18;
inline constexpr double kButtonStroke = 1.8;
inline constexpr int kButtonMs = 140;

// The chip.
inline constexpr double kChipRadius = 8;
inline constexpr int kChipPadX = 7;
inline constexpr int kChipPadY = 4;
inline constexpr int kChipGap = 5;

// The spinner: one turn per 900 ms, an arc of 1.4 pi.
inline constexpr int kSpinnerTurnMs = 900;
inline constexpr double kSpinnerSweepTurns = 0.7;
inline constexpr double kSpinnerStroke = 2.5;

// The speaking indicator.
inline constexpr int kEqualizerWidth = 11;
inline constexpr double kEqualizerBar = 2.5;
inline constexpr double kEqualizerBarRadius = 1.5;
inline constexpr int kEqualizerMs = 900;
inline constexpr double kEqualizerLow = 0.25;
inline constexpr double kEqualizerRest = 0.5;
inline constexpr double kEqualizerPhases[3] = {0, 0.2, 0.45};

// The plate's and tiles' hover lightening of a brand fill.
inline constexpr double kBrandHoverLift = 0.14;

}  // namespace call_kit
