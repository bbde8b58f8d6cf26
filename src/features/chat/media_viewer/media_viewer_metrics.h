#pragma once
// Sizes (logical pixels), durations (ms) and factors of the media viewer.

#include <QtGlobal>

namespace viewer {

inline constexpr qint64 kLapPages = 1'048'576;  // pages one lap of the wrapping pager starts in
inline constexpr int kOpenMs = 320;
inline constexpr int kCloseFallbackMs = 600;
inline constexpr int kChromeHideMs = 2600;
inline constexpr int kFadeMs = 180;
inline constexpr int kZoomMs = 200;
inline constexpr int kSettleMs = 260;
inline constexpr double kPagesScaleFrom = 0.94;
inline constexpr double kBackdropAlpha = 0.95;
inline constexpr double kHeroRadius = 13;

// Zoom.
inline constexpr double kMaxZoom = 6;
inline constexpr double kZoomedAbove = 1.05;
inline constexpr double kWheelStep = 1.3;
inline constexpr double kSnapToFitted = 1.02;
inline constexpr double kZoomEpsilon = 0.001;
inline constexpr double kCentringBlendUntil = 1.1;
inline constexpr double kSharpDecodeAbove = 1.5;

// The photo page's fallback.
inline constexpr double kBrokenBox = 120;
inline constexpr double kBrokenGlyph = 40;

// Chrome.
inline constexpr double kRoundBtn = 42;
inline constexpr double kRoundIcon = 20;
inline constexpr double kTopBarHeight = 68;
inline constexpr double kBarPadding = 16;
inline constexpr double kArrowWidth = 56;
inline constexpr double kArrowInset = 8;
inline constexpr double kArrowTop = 76;
inline constexpr double kArrowBottom = 96;
inline constexpr double kStripHeight = 86;
inline constexpr double kStripSlot = 56;
inline constexpr double kStripThumb = 46;
inline constexpr double kStripThumbRadius = 9;
inline constexpr double kStripPlayMark = 14;
inline constexpr double kBottomInfoHeight = 64;
inline constexpr double kBottomVideoControls = 88;
inline constexpr double kVideoInsetSingle = 12;
inline constexpr double kVideoInsetStrip = 86;
inline constexpr double kPlayDisc = 64;

// Menu.
inline constexpr double kMenuWidth = 224;
inline constexpr double kMenuAssumedHeight = 252;
inline constexpr double kMenuMargin = 8;
inline constexpr double kMenuRowHeight = 40;
inline constexpr double kMenuRadius = 14;
inline constexpr double kMenuIcon = 18;

// Drag paging: a release past this share of the width, or this fast, turns the page.
inline constexpr double kTurnShare = 0.18;
inline constexpr double kTurnSpeedPxPerMs = 0.5;
inline constexpr double kFlingMinPx = 40;  // a fast flick shorter than this settles back
inline constexpr int kDragSlop = 6;

}  // namespace viewer
