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

}  // namespace stories_metrics
