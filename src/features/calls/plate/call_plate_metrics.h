#pragma once
// Sizes and durations of the chat panel's call plate (logical pixels, milliseconds).

namespace call_plate {

inline constexpr int kHeight = 62;  // the plate's row in the header column, its margins included
inline constexpr int kMarginTop = 6;
inline constexpr int kMarginBottom = 6;
inline constexpr double kRadius = 14;
inline constexpr int kPadX = 12;
inline constexpr double kPhoneCircle = 30;
inline constexpr double kPhoneIcon = 16;
inline constexpr int kGap = 10;
inline constexpr int kStatusSize = 13;
inline constexpr int kCountSize = 11;

// The avatar stack: 18-pixel avatars in a 2-pixel ring, 13 apart.
inline constexpr double kStackAvatar = 18;
inline constexpr double kStackRing = 2;
inline constexpr double kStackStep = 13;
inline constexpr double kStackHeight = 22;
inline constexpr int kStackMax = 3;

inline constexpr int kButtonHeight = 30;
inline constexpr int kButtonPadX = 14;
inline constexpr double kButtonRadius = 10;
inline constexpr int kButtonSize = 13;
inline constexpr int kHoverMs = 140;

}  // namespace call_plate
