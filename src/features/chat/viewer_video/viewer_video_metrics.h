#pragma once
// Sizes and durations of the viewer's video page and its control bar, in logical pixels and
// milliseconds.

namespace viewer_video {

inline constexpr int kControlsFadeMs = 180;
inline constexpr double kSpinnerBox = 44;
inline constexpr double kSpinnerStroke = 3;
inline constexpr double kPlayDisc = 72;
inline constexpr double kPlayDiscIcon = 30;

// The bar: its width between these, the page's width less this.
inline constexpr double kBarMinWidth = 280;
inline constexpr double kBarMaxWidth = 560;
inline constexpr double kBarSideFree = 48;
inline constexpr double kBarBottomGap = 12;
inline constexpr double kBarRadius = 12;
inline constexpr double kBarShadowBlur = 24;
inline constexpr double kBarPadLeft = 12, kBarPadTop = 6, kBarPadRight = 12, kBarPadBottom = 9;
inline constexpr double kButtonRow = 34;
inline constexpr double kRowGap = 3;
inline constexpr double kTimeRow = 24;
inline constexpr double kElapsedWidth = 44;
inline constexpr double kRemainingWidth = 52;
inline constexpr double kTimeFont = 12;
inline constexpr double kMuteGap = 2;
inline constexpr double kVolumeWidth = 68;

inline constexpr double kCtlButton = 32;
inline constexpr double kCtlRadius = 8;
inline constexpr double kCtlIcon = 18;
inline constexpr double kCtlStroke = 1.9;
inline constexpr double kBadgeFont = 6.5;
inline constexpr double kBadgeRadius = 2.5;
inline constexpr double kBadgeRight = 1, kBadgeBottom = 3;
inline constexpr double kPlayButton = 34;
inline constexpr double kPlayIcon = 18;
inline constexpr double kPauseStroke = 2.4;

inline constexpr double kSliderHeight = 24;
inline constexpr double kTrackHalf = 1.75;
inline constexpr double kSeekThumb = 4.5, kSeekThumbHot = 6.5;
inline constexpr double kMiniThumb = 4.5, kMiniThumbHot = 6;

// The speed menu above the bar's right end.
inline constexpr double kMenuWidth = 230;
inline constexpr double kMenuGap = 8;
inline constexpr double kMenuRadius = 12;
inline constexpr double kMenuPadV = 6;
inline constexpr double kMenuHeadLeft = 14, kMenuHeadTop = 6, kMenuHeadRight = 14, kMenuHeadBottom = 10;
inline constexpr double kMenuRateWidth = 38;
inline constexpr double kMenuRateFont = 13;
inline constexpr double kMenuDividerGap = 4;
inline constexpr double kMenuTailGap = 2;
inline constexpr double kRowPadH = 14, kRowPadV = 8;
inline constexpr double kRowRateFont = 11.5;
inline constexpr double kRowLabelFont = 13.5;
inline constexpr double kRowHeight = 36;
inline constexpr double kRowCheck = 15;
inline constexpr double kRowCheckStroke = 2.2;
inline constexpr double kRowRadius = 12;

// Rates the speed control keeps to, and how near a preset counts as that preset.
inline constexpr double kMinRate = 0.5;
inline constexpr double kMaxRate = 2.0;
inline constexpr double kPresetNear = 0.05;

}  // namespace viewer_video
