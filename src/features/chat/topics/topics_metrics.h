#pragma once
// Sizes and durations of the forum topic views: the topic list, the topic dialogs and the
// topic info panel. Logical pixels and milliseconds.

namespace topics_ui {

// The list.
inline constexpr double kListSide = 12;       // from the pane's sides
inline constexpr double kListBottomGap = 12;  // above the bottom inset
inline constexpr double kRowGap = 6;          // between two rows
inline constexpr double kRowHeight = 64;      // the card, without the gap
inline constexpr double kRowRadius = 14;
inline constexpr double kRowPad = 12;
inline constexpr double kCircle = 40;
inline constexpr double kHashSize = 19;  // "#" in the circle
inline constexpr double kIconSize = 20;  // an emoji in the circle
inline constexpr double kTitleSize = 14.5;
inline constexpr double kPreviewSize = 13;
inline constexpr double kLock = 14;
inline constexpr double kCheck = 14;
inline constexpr double kBadgeHeight = 22;
inline constexpr double kBadgeMinWidth = 22;
inline constexpr double kBadgeSize = 12;
inline constexpr double kEmptyGap = 24;  // between the general row and the empty text
inline constexpr double kEmptyText = 13.5;
inline constexpr double kEmptyButton = 34;
inline constexpr int kLongPressMs = 500;

// The dialogs.
inline constexpr double kDialogRadius = 22;
inline constexpr double kDialogWidth = 360;
inline constexpr double kWideDialog = 380;
inline constexpr double kDialogEdge = 16;  // kept free around the dialog
inline constexpr double kDialogTitle = 16;
inline constexpr double kTitleGap = 12;  // between the title and the content
inline constexpr double kButtonHeight = 42;
inline constexpr double kButtonRadius = 12;
inline constexpr double kButtonText = 14;
inline constexpr double kTile = 40;
inline constexpr double kTileRadius = 11;
inline constexpr double kTileGap = 6;
inline constexpr double kTileBorder = 1.5;
inline constexpr int kTileChangeMs = 140;
inline constexpr double kTileHash = 18;
inline constexpr double kTileEmoji = 20;
inline constexpr double kConfirmText = 13.5;
inline constexpr int kTitleGraphemes = 64;  // the longest topic title kept

// The info panel.
inline constexpr double kPanelWidth = 520;
inline constexpr double kPanelNarrowBelow = 560;  // window widths below it take the width - 24
inline constexpr double kPanelHeightShare = 0.82;
inline constexpr double kPanelRadius = 20;
inline constexpr double kMediaTile = 130;
inline constexpr double kMediaGap = 4;
inline constexpr double kMediaRadius = 8;
inline constexpr int kMediaDecodeWidth = 300;
inline constexpr double kPlayMark = 30;
inline constexpr double kInfoPlate = 38;
inline constexpr double kInfoPlateRadius = 10;
inline constexpr double kInfoIcon = 19;
inline constexpr double kInfoRowPad = 7;
inline constexpr int kInfoPages = 5;
inline constexpr int kInfoPageSize = 200;

}  // namespace topics_ui
