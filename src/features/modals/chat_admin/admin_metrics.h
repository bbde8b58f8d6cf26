#pragma once
// Sizes of the member administration pages and the user multi-picker, in logical pixels.

namespace chatadmin {

// The form pages.
inline constexpr double kFormPadX = 16;
inline constexpr double kFormPadTop = 10;
inline constexpr double kFormPadBottom = 16;
inline constexpr double kFormGap = 10;
inline constexpr double kLineTextSize = 13.5;
inline constexpr double kWideButtonHeight = 46;
inline constexpr double kWideButtonRadius = 12;
inline constexpr double kWideButtonTextSize = 15;
inline constexpr double kWideButtonMinTextSize = 12;  // a long label shrinks this far before it is cut
inline constexpr double kWideButtonPadX = 10;
inline constexpr double kBusyOpacity = 0.6;

// The picker's hit rows.
inline constexpr double kHitRowHeight = 56;
inline constexpr double kHitPadX = 12;
inline constexpr double kHitAvatar = 38;
inline constexpr double kHitGap = 12;
inline constexpr double kHitNameSize = 15;
inline constexpr double kCheckSize = 22;
inline constexpr double kStatusHeight = 64;
inline constexpr double kStatusTextSize = 14;
inline constexpr double kHitListMaxHeight = 336;  // six rows; more scroll inside the list

// The picker's chips.
inline constexpr double kChipHeightPx = 30;
inline constexpr double kChipPadLeft = 3;
inline constexpr double kChipPadRight = 10;
inline constexpr double kChipGapIn = 6;
inline constexpr double kChipNameSize = 13.5;
inline constexpr double kChipMaxText = 160;
inline constexpr double kChipSpacing = 6;
inline constexpr double kPickerGap = 10;

}  // namespace chatadmin
