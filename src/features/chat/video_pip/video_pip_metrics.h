#pragma once
// Sizes and durations of the in-window picture-in-picture card.

namespace video_pip {

inline constexpr double kCardWidth = 300;
inline constexpr double kMinHeight = 90;
inline constexpr double kMaxHeight = 420;
inline constexpr double kEdge = 14;
inline constexpr double kTopRest = 54;
inline constexpr double kRadius = 12;
inline constexpr double kShadowDown = 10;
inline constexpr double kShadowBlur = 28;
inline constexpr double kShadowRoom = 40;  // around the card for its shadow
inline constexpr int kGlideMs = 200;
inline constexpr int kHoverFadeMs = 140;
inline constexpr double kCentreButton = 42, kCentreIcon = 19;
inline constexpr double kCornerButton = 28, kCornerIcon = 14;
inline constexpr double kCornerInset = 6;
inline constexpr double kProgress = 3;

}  // namespace video_pip
