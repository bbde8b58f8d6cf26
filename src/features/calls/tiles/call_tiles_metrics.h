#pragma once
// Sizes and durations of the call tiles and grid (logical pixels, milliseconds).

namespace call_tiles {

inline constexpr double kGap = 10;
inline constexpr double kTallAspect = 9.0 / 16.0;  // a tile in an area at least as tall as wide
inline constexpr double kWideAspect = 16.0 / 9.0;
inline constexpr double kAreaEpsilon = 0.001;  // a column count must win by more than this

inline constexpr double kRadius = 12;
inline constexpr double kCompactRadius = 8;
inline constexpr int kHoverMs = 180;
inline constexpr double kRingWidth = 2;

inline constexpr double kAvatar = 52;
inline constexpr double kAvatarFont = 17;
inline constexpr double kCompactAvatar = 28;
inline constexpr double kCompactAvatarFont = 11;
inline constexpr double kScreenIcon = 40;
inline constexpr double kCompactScreenIcon = 22;

// The name badge at the bottom left.
inline constexpr int kBadgeInset = 8;
inline constexpr int kCompactBadgeInset = 5;
inline constexpr int kBadgeHeight = 24;
inline constexpr int kCompactBadgeHeight = 20;
inline constexpr int kBadgePadX = 8;
inline constexpr int kBadgeGap = 5;
inline constexpr double kBadgeIcon = 13;
inline constexpr double kEqualizerHeight = 11;
inline constexpr double kCompactEqualizerHeight = 9;
inline constexpr double kLabelSize = 11;
inline constexpr double kCompactLabelSize = 10;

// The corner marks of full-size tiles.
inline constexpr int kCornerInset = 8;
inline constexpr double kLiveSize = 10;
inline constexpr int kLivePadX = 7;
inline constexpr int kLiveHeight = 18;
inline constexpr double kLiveRadius = 5;
inline constexpr double kChipIcon = 13;

inline constexpr int kLongPressMs = 500;

}  // namespace call_tiles
