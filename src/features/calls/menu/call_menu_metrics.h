#pragma once
// Sizes of the call menu overlay (logical pixels).

namespace call_menu {

inline constexpr double kPanelWidth = 244;
inline constexpr double kEdge = 8;          // kept free between the panel and the window's edges
inline constexpr double kPanelPadding = 5;  // above the first and below the last entry (10 in all)
inline constexpr double kRadius = 12;

// Estimated (and drawn) heights of the entry kinds.
inline constexpr double kHeaderHeight = 46;
inline constexpr double kSectionHeight = 22;
inline constexpr double kSeparatorHeight = 11;
inline constexpr double kItemHeight = 32;
inline constexpr double kRadioHeight = 30;
inline constexpr double kSliderHeight = 44;

inline constexpr double kRowInsetX = 5;  // the hover fill inside the panel
inline constexpr double kRowPadX = 10;   // the content inside the fill
inline constexpr double kRowRadius = 8;
inline constexpr double kHeaderAvatar = 30;
inline constexpr double kItemIcon = 15;
inline constexpr double kRadioRing = 13;
inline constexpr double kRadioStroke = 1.5;
inline constexpr double kRadioDot = 4;
inline constexpr double kGap = 9;

// The slider row: a 14-high track with a 4-high bar and a 12-unit knob.
inline constexpr double kTrackHeight = 14;
inline constexpr double kBarHeight = 4;
inline constexpr double kKnob = 12;
inline constexpr double kTrackWidthBeforeLayout = 200;
inline constexpr double kWheelStep = 0.05;
inline constexpr double kSliderMax = 2;

// The shadow while effects are allowed: black at 40 %, blur 24, spread 2.
inline constexpr double kShadowBlur = 24;
inline constexpr double kShadowSpread = 2;

}  // namespace call_menu
