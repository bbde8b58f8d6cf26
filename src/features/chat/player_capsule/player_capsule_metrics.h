#pragma once
// Sizes and durations of the player capsule, its controls, the speed menu and the equaliser
// panel, in logical pixels and milliseconds.

namespace capsule {

// The bar.
inline constexpr double kRadius = 18;
inline constexpr double kPadX = 8;
inline constexpr double kPadY = 5;
inline constexpr double kRowHeight = 34;
inline constexpr double kSideInset = 12;   // from the chat panel's edges
inline constexpr double kBelowHeader = 6;  // gap under the chat panel's header column
inline constexpr double kFloatSide = 16;   // the floating capsule, from the window's sides
inline constexpr double kFloatTop = 42;    // and from its top
inline constexpr double kBlurSigma = 18;
inline constexpr double kCoverSize = 27;
inline constexpr double kCoverRadius = 6;
inline constexpr double kCoverGap = 8;
inline constexpr double kTextGap = 6;  // between the main and the secondary line
inline constexpr double kSeekStripHeight = 18;
inline constexpr double kIconPadX = 5;  // icon buttons: the icon plus these on each side
inline constexpr double kIconPadY = 6;
inline constexpr double kMuteIcon = 16;
inline constexpr double kMutePad = 3;
inline constexpr double kVolumeOpen = 62;  // slider plus 6 before the mute button
inline constexpr double kVolumeGap = 6;
inline constexpr int kVolumeMs = 160;
inline constexpr int kEntranceMs = 220;
inline constexpr double kEntranceRise = 14;
inline constexpr double kFillAlphaDark = 0.22;
inline constexpr double kFillAlphaLight = 0.15;

// The sliders, toggle and seek bar.
inline constexpr double kHSliderHeight = 22;
inline constexpr double kVSliderWidth = 26;
inline constexpr double kVSliderHeight = 88;
inline constexpr double kToggleWidth = 36;
inline constexpr double kToggleHeight = 20;
inline constexpr double kToggleThumb = 14;
inline constexpr int kToggleMs = 140;
inline constexpr double kSeekTop = 6;
inline constexpr double kSeekRow = 28;
inline constexpr double kSeekClockGap = 8;

// The speed control and menu.
inline constexpr double kSpeedPadX = 5;
inline constexpr double kSpeedPadY = 3;
inline constexpr int kSpeedCloseMs = 250;
inline constexpr double kSpeedMenuWidth = 232;
inline constexpr double kSpeedMenuRoom = 276;  // below this much room under the label, it may open up
inline constexpr double kPopupGap = 8;
inline constexpr double kPopupRadius = 12;
inline constexpr double kSpeedRateColumn = 40;
inline constexpr double kSpeedHeaderHeight = 40;
inline constexpr double kSpeedItemHeight = 34;
inline constexpr double kSpeedMenuPadX = 12;
inline constexpr double kSpeedMenuBottom = 4;

// The equaliser button and panel.
inline constexpr double kEqIcon = 15;
inline constexpr double kEqIconPad = 3;
inline constexpr double kEqMaxWidth = 336;
inline constexpr double kEqWideFrom = 520;
inline constexpr double kEqEdge = 12;
inline constexpr double kEqMaxHeightMargin = 48;
inline constexpr double kEqPad = 14;
inline constexpr double kEqBandGap = 2;
inline constexpr double kEqLabelHeight = 14;
inline constexpr double kEqChipHeight = 26;
inline constexpr double kEqChipPadX = 10;
inline constexpr double kEqChipGap = 6;
inline constexpr double kEqDimmed = 0.4;

// The popups' shadow.
inline constexpr double kShadowAlpha = 0.45;
inline constexpr double kShadowDy = 10;
inline constexpr double kShadowBlur = 24;

}  // namespace capsule
