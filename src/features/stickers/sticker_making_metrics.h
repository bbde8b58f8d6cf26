#pragma once
// Sizes of the sticker manager, the new-pack dialog, the sticker editor and the custom emoji
// dialog, in logical pixels and milliseconds.

namespace sticker_making_metrics {

// The manager.
inline constexpr double kManagerMaxWidth = 600;
inline constexpr double kManagerMaxHeight = 660;
inline constexpr double kWindowMargin = 24;
inline constexpr double kPanelRadius = 20;
inline constexpr double kHeaderHeight = 64;
inline constexpr double kHeaderPad = 18;
inline constexpr double kCloseButton = 32;
inline constexpr double kListPad = 16;
inline constexpr double kSectionGap = 16;
inline constexpr double kSectionPad = 12;
inline constexpr double kSectionRadius = 14;
inline constexpr double kWideControls = 380;  // inner width from which the controls share the title's line
inline constexpr double kTitleRow = 28;
inline constexpr double kCoverTile = 28;
inline constexpr double kCoverBox = 20;
inline constexpr double kIconButton = 28;
inline constexpr double kToggleMaxWidth = 170;
inline constexpr double kRowGap = 8;
inline constexpr double kGridTop = 12;
inline constexpr double kTile = 64;
inline constexpr double kTileBox = 52;
inline constexpr double kTileGap = 8;
inline constexpr double kTileRadius = 12;
inline constexpr double kBadge = 18;
inline constexpr int kBadgeFadeMs = 120;
inline constexpr double kDropZoneHeight = 112;
inline constexpr double kDropZoneRadius = 12;

// The dialogs.
inline constexpr double kDialogMaxWidth = 440;
inline constexpr double kDialogHeader = 56;
inline constexpr double kCreateMaxHeight = 640;
inline constexpr double kEmojiMaxHeight = 680;
inline constexpr double kDialogPad = 18;
inline constexpr double kCoverPicker = 112;
inline constexpr double kCoverPickerBox = 84;
inline constexpr double kStagedTile = 72;
inline constexpr double kStagedBox = 52;
inline constexpr double kFieldHeight = 40;
inline constexpr double kFooterHeight = 64;
inline constexpr double kButtonHeight = 40;
inline constexpr double kDisabledOpacity = 0.45;

}  // namespace sticker_making_metrics
