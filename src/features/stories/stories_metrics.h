#pragma once
// Sizes, durations and limits of the story views: the payload's layers, backgrounds, clips,
// story video and the placed text.

#include <chrono>

namespace stories_metrics {

// Pictures fade in over their placeholder; a story video fades in over its poster.
inline constexpr int kPictureFadeMs = 240;
inline constexpr int kVideoFadeMs = 160;

// The audio clip's card.
inline constexpr double kAudioDiscPx = 72;
inline constexpr double kAudioNoteFontPx = 30;
inline constexpr double kAudioNameFontPx = 14;
inline constexpr double kAudioNameGapPx = 12;
inline constexpr double kAudioNameSidePx = 24;

// A placed text element's box: its inner margins, corners and selection border.
inline constexpr double kTextPadXPx = 12;
inline constexpr double kTextPadYPx = 8;
inline constexpr double kTextRadiusPx = 8;
inline constexpr double kTextBorderPx = 2;
inline constexpr double kTextLineHeight = 1.3;
// Text size on a canvas of the reference width, and the bounds of its scaling with the width.
inline constexpr double kTextBasePx = 20;
inline constexpr double kTextBaseWidthPx = 360;
inline constexpr double kTextMinFactor = 0.7;
inline constexpr double kTextMaxFactor = 1.7;
// Where a dragged element may go, and how far a gesture may scale it.
inline constexpr double kTextMinPos = 0.05;
inline constexpr double kTextMaxPos = 0.95;
inline constexpr double kTextMinScale = 0.4;
inline constexpr double kTextMaxScale = 3.0;
// One wheel notch (120 units) with Ctrl scales by this factor; with Shift it turns by this angle.
inline constexpr double kWheelScalePerNotch = 1.1;
inline constexpr double kWheelRadiansPerNotch = 0.1;

// How long the duration probe waits for a positive duration.
inline constexpr std::chrono::milliseconds kProbeLimit{6000};

// The creator's panel: its width, its height at most, its corners and the room kept around it.
inline constexpr double kCreatorWidth = 384;
inline constexpr double kCreatorMaxHeight = 780;
inline constexpr double kCreatorRadius = 28;
inline constexpr double kCreatorMargin = 12;
// The camera step's frame (32:55) and its controls.
inline constexpr double kCameraAspect = 32.0 / 55.0;
inline constexpr int kControlInset = 12;
inline constexpr int kBottomRowLift = 24;
inline constexpr int kShutterPx = 74;
inline constexpr int kCornerTilePx = 40;
// The editor's canvas (9:16) with its top corners, the row under it and the tool column.
inline constexpr double kCanvasAspect = 9.0 / 16.0;
inline constexpr double kCanvasRadius = 28;
inline constexpr int kCaptionRowHeight = 44;
inline constexpr int kToolGap = 10;
inline constexpr int kSwatchPx = 24;
inline constexpr int kTrayEmojiPx = 30;
// The share step: padding, the preview's height (24:35), gaps between blocks.
inline constexpr int kSharePad = 16;
inline constexpr int kPreviewHeight = 240;
inline constexpr double kPreviewAspect = 24.0 / 35.0;
inline constexpr int kBlockGap = 18;
inline constexpr int kChipGap = 8;

}  // namespace stories_metrics
