/*
 * Gives the capture views their sizes, drag thresholds and animation times as compile-time
 * constants, so that painting and hit testing can share the same values.
 */
#pragma once
// Sizes and durations of the capture views (logical pixels and milliseconds).

namespace capturem {
inline constexpr int kShapeMorphMs = 220;
inline constexpr int kCarouselBackMs = 200;
// Share of the drag that the frame follows: 20 pixels of drag move it 11.
inline constexpr double kCarouselFollow = 0.55;
inline constexpr double kShapeStepDrag = 56;
inline constexpr double kSideShowDrag = 12;
inline constexpr double kSideTile = 84;
inline constexpr double kSideTop = 98;
inline constexpr double kSideGap = 26;
inline constexpr double kStatusGap = 26;
inline constexpr double kSwitchButton = 40;
inline constexpr double kPlaceholderIcon = 34;
inline constexpr double kPhotoRoundButton = 44;
inline constexpr double kPhotoEdge = 12;
inline constexpr double kPhotoBottom = 34;
inline constexpr double kShutter = 74;
inline constexpr double kShutterRing = 4;
inline constexpr double kShutterInset = 5;
}  // namespace capturem
