/*
 * Compile-time sizes, text sizes and opacities read by the modal's layout code and by the template
 * cards that paint themselves.
 */
#pragma once
// The sizes of the create-or-join modal.

namespace guild_create_metrics {

inline constexpr double kPanelMax = 440;
inline constexpr double kPanelMin = 280;
// Equals kPanelMax plus kWindowMargin (440 + 28), so the width does not jump at the threshold: a
// 467 wide window gives 439, a 468 wide one 440. Change the three together.
inline constexpr double kFullWidthFrom = 468;  // narrower windows: the window less 28
inline constexpr double kWindowMargin = 28;
inline constexpr double kRadius = 22;
inline constexpr double kPadding = 22;

inline constexpr double kTitle = 17;
inline constexpr double kSubtitle = 13;
inline constexpr double kLabel = 12;
inline constexpr double kLabelSpacing = 0.3;
inline constexpr double kInvalid = 12.5;
inline constexpr int kButtonHeight = 44;
inline constexpr double kButtonText = 15;

inline constexpr int kCardGap = 8;
inline constexpr int kCardHeight = 58;
inline constexpr double kCardRadius = 14;
inline constexpr double kCardTitle = 14.5;
inline constexpr double kCardSubtitle = 12;
inline constexpr double kCardBorder = 1.5;
// Opacity of the accent behind a chosen card; the outline below uses a stronger one.
inline constexpr double kCardFill = 0.16;
inline constexpr double kCardBorderAlpha = 0.7;

inline constexpr double kPreviewAvatar = 40;
inline constexpr double kPreviewName = 14;
inline constexpr double kPreviewMeta = 12;
inline constexpr double kPreviewRadius = 14;

}  // namespace guild_create_metrics
