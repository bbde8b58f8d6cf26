#pragma once
// Sizes and durations of the views that bring files into a message: the send preview, the
// attachment menu and the timed messages dialog. Logical pixels and milliseconds.

namespace files_metrics {

// The send preview.
inline constexpr double kPreviewWidth = 400;
inline constexpr double kPreviewRadius = 22;
inline constexpr double kPreviewMargin = 24;  // kept free around the panel inside the window
inline constexpr double kPreviewPad = 16;
inline constexpr double kPreviewHeaderHeight = 30;
inline constexpr double kPreviewCloseSize = 30;
inline constexpr double kPreviewBlockWidth = 260;
inline constexpr double kPreviewBlockRadius = 13;
inline constexpr double kPreviewGap = 12;
inline constexpr double kPillHeight = 40;
inline constexpr double kPillSegment = 34;
inline constexpr double kPillPad = 3;
inline constexpr double kCaptionMinHeight = 40;
inline constexpr double kCaptionRadius = 20;
inline constexpr double kCaptionPlus = 28;
inline constexpr double kCaptionText = 14;
inline constexpr int kCaptionMaxLines = 3;
inline constexpr double kSendSize = 42;
inline constexpr double kHeaderText = 15;

// The attachment menu.
inline constexpr double kMenuWidth = 372;
inline constexpr double kMenuRadius = 22;
inline constexpr double kMenuPad = 12;
inline constexpr double kHandleWidth = 36;
inline constexpr double kHandleHeight = 4;
inline constexpr double kHandleBox = 14;  // the handle and the room around it
inline constexpr double kMenuHeaderHeight = 40;
inline constexpr double kGlassRound = 40;
inline constexpr double kCountSlot = 40;
inline constexpr double kTile = 114;
inline constexpr double kTileGap = 5;
inline constexpr double kTileRadius = 10;
inline constexpr double kTileDecodeWidth = 228;
inline constexpr double kTileBadge = 22;
inline constexpr double kTileOutline = 2;
inline constexpr double kCameraTileHeight = 233;
inline constexpr double kGridMin = 120;
inline constexpr double kGridMax = 296;
inline constexpr double kGridReserve = 78 + 150;  // taken from the panel's maximum height
inline constexpr double kSourcesHeight = 64;
inline constexpr double kSourceIcon = 22;
inline constexpr double kMenuSend = 44;
inline constexpr double kMenuLift = 8;  // between the menu and the composer
inline constexpr int kMenuCloseMs = 250;
inline constexpr int kRecentMax = 9;
inline constexpr long long kRecentMaxBytes = 12LL * 1024 * 1024;

// The timed messages dialog.
inline constexpr double kTimedWidth = 360;
inline constexpr double kTimedButton = 32;
inline constexpr double kTimedIcon = 19;

}  // namespace files_metrics
