#pragma once
// Sizes of the forward picker and the forward options sheet, in logical pixels.

namespace forward_metrics {

// The panel both views centre over the window.
inline constexpr double kPanelMaxWidth = 420;
inline constexpr double kPanelRadius = 22;
inline constexpr double kPickerMaxHeightShare = 0.88;
inline constexpr double kOptionsMaxHeightShare = 0.90;
inline constexpr double kWindowMargin = 16;  // kept free around the panel in a small window

// The picker's header.
inline constexpr double kHeaderLeft = 18;
inline constexpr double kHeaderTop = 16;
inline constexpr double kTitleSize = 16;
inline constexpr double kTitleLine = 22;
inline constexpr double kFromSize = 12;
inline constexpr double kFromLine = 17;
inline constexpr double kCloseSize = 34;
inline constexpr double kCloseIcon = 18;
inline constexpr double kHeaderBelow = 12;

// The search field.
inline constexpr double kSearchHeight = 42;
inline constexpr double kSearchRadius = 12;
inline constexpr double kSearchPadX = 12;
inline constexpr double kSearchIcon = 16;
inline constexpr double kSearchGap = 10;
inline constexpr double kSearchText = 14;
inline constexpr double kCursorWidth = 1.6;
inline constexpr double kSelectionAlpha = 0.30;
inline constexpr double kSearchBelow = 8;

// The rows.
inline constexpr double kListPadX = 8;
inline constexpr double kRowRadius = 12;
inline constexpr double kRowPadX = 10;
inline constexpr double kRowPadY = 8;
inline constexpr double kAvatar = 46;
inline constexpr double kAvatarRadius = 16;
inline constexpr double kAvatarText = 16;
inline constexpr double kAvatarGap = 12;
inline constexpr double kNameSize = 14;
inline constexpr double kSubSize = 12;
inline constexpr double kLineGap = 2;
inline constexpr double kVerified = 13;
inline constexpr double kBadgeGap = 4;
inline constexpr double kRowHeight = kAvatar + 2 * kRowPadY;

// The empty result and the footer.
inline constexpr double kEmptySize = 13;
inline constexpr double kEmptyPad = 32;
inline constexpr double kFooterHeight = 48;
inline constexpr double kFooterButton = 13.5;
inline constexpr double kFooterButtonPadX = 14;
inline constexpr double kFooterButtonHeight = 34;
inline constexpr double kFooterRight = 12;

// The options sheet.
inline constexpr double kSheetMargin = 18;
inline constexpr double kSheetBottom = 6;
inline constexpr double kPreviewIcon = 14;
inline constexpr double kPreviewSize = 12.5;
inline constexpr double kPreviewGap = 8;
inline constexpr double kSheetTitleBelow = 8;
inline constexpr double kSheetRowHeight = 44;
inline constexpr double kSheetRowPadX = 10;
inline constexpr double kSheetIcon = 18;
inline constexpr double kSheetIconStroke = 1.8;
inline constexpr double kSheetGap = 12;
inline constexpr double kSheetLabel = 13.5;
inline constexpr double kNoteSize = 11.5;
inline constexpr double kNoteBelow = 6;
inline constexpr double kSeparator = 1;
inline constexpr double kSeparatorPadY = 6;
inline constexpr double kSwitchWidth = 42;
inline constexpr double kSwitchHeight = 24;
inline constexpr double kSwitchRadius = 12;
inline constexpr double kKnob = 18;
inline constexpr double kKnobInset = 3;

}  // namespace forward_metrics
