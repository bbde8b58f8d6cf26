#pragma once
// Sizes, durations and limits of the story views: the payload's layers, backgrounds, clips,
// story video, the placed text, the viewer with its footers, menu and viewers sheet, and the
// archive.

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

// ---- The viewer -----------------------------------------------------------------------------
// Below this window width the card fills the window; above it the card has its own size.
inline constexpr double kViewerCompactBelow = 700;
inline constexpr double kViewerCardWidth = 430;
inline constexpr double kViewerCardHeight = 760;
inline constexpr double kViewerCardAspect = 0.5625;  // width / height
inline constexpr double kViewerCardRadius = 22;
inline constexpr int kViewerInsetMs = 160;  // the card follows a change of the keyboard inset
// The gesture layer leaves these bands to the header and the footer.
inline constexpr double kViewerTopBand = 100;
inline constexpr double kViewerBottomBand = 96;
// Gestures: a tap goes back left of this share of the width; a hold pauses; a fling is judged on
// the last stretch of the drag, in logical pixels per second.
inline constexpr double kViewerBackShare = 0.35;
inline constexpr int kViewerHoldMs = 500;
inline constexpr double kViewerTapSlop = 8;
inline constexpr int kViewerFlingWindowMs = 100;
inline constexpr double kViewerCloseFling = 700;
inline constexpr double kViewerStepFling = 180;
// Text elements on a slide are scaled within these bounds.
inline constexpr double kViewerTextMinScale = 0.4;
inline constexpr double kViewerTextMaxScale = 3.0;
// The chrome: segments, header, caption and footer.
inline constexpr double kViewerPad = 12;
inline constexpr double kViewerSegmentHeight = 3;
inline constexpr double kViewerSegmentGap = 4;
inline constexpr double kViewerShadeHeight = 140;
inline constexpr double kViewerAvatar = 36;
inline constexpr double kViewerNamePx = 15;
inline constexpr double kViewerWhenPx = 12;
inline constexpr double kViewerChromeButton = 36;
inline constexpr double kViewerChromeIcon = 20;
inline constexpr double kViewerCaptionPx = 15;
inline constexpr int kViewerCaptionLines = 4;
inline constexpr double kViewerChipPx = 14;
inline constexpr double kViewerChipPadX = 12;
inline constexpr double kViewerChipPadY = 7;
inline constexpr double kViewerChipMaxShare = 0.8;  // of the card's width

// ---- Footers, menu and viewers sheet --------------------------------------------------------
inline constexpr double kFooterHeight = 56;
inline constexpr double kOtherFooterHeight = 96;  // the bottom band the gesture layer leaves free
inline constexpr double kReactionSize = 38;
inline constexpr double kReactionEmojiPx = 22;
inline constexpr double kReactionGap = 8;
inline constexpr int kReactionLightMs = 140;
inline constexpr double kReplyHeight = 44;
inline constexpr double kReplyPx = 15;
inline constexpr double kFooterIcon = 22;
inline constexpr double kFooterCountPx = 14;
inline constexpr double kDeletePillHeight = 34;
inline constexpr double kMenuRowHeight = 48;
inline constexpr double kMenuRowPx = 16;
inline constexpr double kMenuHeadingPx = 13;
inline constexpr double kSheetRadius = 18;
inline constexpr double kViewersSheetMax = 420;
inline constexpr double kViewersTitlePx = 17;
inline constexpr double kViewerRowHeight = 52;
inline constexpr double kViewerRowAvatar = 36;
inline constexpr double kViewerRowNamePx = 15;
inline constexpr double kViewerRowMarkPx = 20;

// ---- The archive ----------------------------------------------------------------------------
inline constexpr double kArchiveWidth = 520;
inline constexpr double kArchiveMaxHeight = 720;
inline constexpr double kArchiveMargin = 16;  // kept free around the panel in a small window
inline constexpr double kArchivePad = 20;
inline constexpr double kArchiveTitlePx = 18;
inline constexpr double kArchiveHintPx = 13;
inline constexpr int kArchiveColumns = 3;
inline constexpr double kArchiveGap = 8;
inline constexpr double kArchiveTileRadius = 10;
inline constexpr double kArchiveLabelPx = 12;
inline constexpr double kArchiveLabelHeight = 26;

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
