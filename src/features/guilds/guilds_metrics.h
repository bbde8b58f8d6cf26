#pragma once
// Sizes and durations of the guild views (rail, channel column, member column and their dialogs),
// in logical pixels and milliseconds.

namespace guildsm {

// ---- The rail ----------------------------------------------------------------------------------
inline constexpr double kRailTop = 10;
inline constexpr double kRailGap = 6;
inline constexpr double kRailButton = 32;  // the round drawer and folder-settings buttons
inline constexpr double kCellWidth = 72;
inline constexpr double kCellHeight = 56;
inline constexpr double kCellPicture = 46;  // the rounded square of the picture
inline constexpr double kCellPictureRadius = 15;
inline constexpr double kIndicatorWidth = 4;
inline constexpr double kIndicatorSelected = 32;
inline constexpr double kIndicatorAttention = 8;
inline constexpr int kIndicatorMs = 160;
inline constexpr double kCellInitials = 16;
inline constexpr int kGuildIconDecodePx = 132;
inline constexpr double kMarkHeight = 18;
inline constexpr double kMarkMinWidth = 18;
inline constexpr double kMarkPadX = 5;
inline constexpr double kMarkRing = 2;
inline constexpr double kMarkText = 10.5;
inline constexpr double kDividerWidth = 32;
inline constexpr double kDividerHeight = 2;
inline constexpr double kDividerGap = 6;
inline constexpr double kChatsGlyph = 22;

// ---- The channel column ------------------------------------------------------------------------
inline constexpr double kHeaderHeight = 52;
inline constexpr double kHeaderPadX = 16;
inline constexpr double kHeaderName = 15.5;
inline constexpr double kChevron = 16;
inline constexpr int kChevronMs = 160;
inline constexpr double kMenuGap = 6;          // between the header and the menu panel
inline constexpr double kMenuMaxHeight = 0.7;  // of the window's height
inline constexpr double kMenuInset = 8;        // the panel's distance from the column's sides
inline constexpr double kListPadX = 8;
inline constexpr double kCategoryHeight = 34;
inline constexpr double kCategoryText = 11.5;
inline constexpr double kCategoryChevron = 12;
inline constexpr int kCategoryChevronMs = 140;
inline constexpr double kCategoryAdd = 18;
inline constexpr double kChannelHeight = 36;
inline constexpr double kChannelRadius = 8;
inline constexpr double kChannelIcon = 18;
inline constexpr double kChannelText = 14.5;
inline constexpr double kChannelPadX = 8;
inline constexpr double kBadgeHeight = 18;
inline constexpr double kBadgeMinWidth = 18;
inline constexpr double kBadgePadX = 6;
inline constexpr double kBadgeText = 11;
inline constexpr int kLongPressMs = 500;

// ---- The member column -------------------------------------------------------------------------
inline constexpr double kMembersPadX = 10;
inline constexpr double kMembersPadY = 12;
inline constexpr double kMemberHeight = 46;
inline constexpr double kMemberRadius = 12;
inline constexpr double kMemberAvatar = 32;
inline constexpr double kMemberInitials = 11;
inline constexpr double kPresenceDot = 10;
inline constexpr double kPresenceRing = 2;
inline constexpr double kPresenceOverlap = 1;
inline constexpr double kMemberName = 15;
inline constexpr double kMemberActivity = 12;
inline constexpr double kMemberMark = 12;  // crown and clock
inline constexpr double kMemberMarkGap = 5;
inline constexpr double kMemberTextGap = 10;  // between the avatar and the texts
inline constexpr double kSectionHeight = 30;
inline constexpr double kSectionText = 12;
inline constexpr double kSectionSpacing = 0.3;
inline constexpr double kDimmedOpacity = 0.5;
inline constexpr int kSkeletonRows = 8;

// ---- The dialogs -------------------------------------------------------------------------------
inline constexpr double kDialogEdge = 16;  // the panel keeps this much of the window on each side
inline constexpr double kDialogRadius = 22;
inline constexpr double kDialogPadding = 10;
inline constexpr int kDialogFadeMs = 200;
inline constexpr double kMemberDialogWidth = 320;
inline constexpr double kPickerMaxHeight = 0.7;  // of the window's height
inline constexpr double kDialogAvatar = 44;
inline constexpr double kDialogInitials = 15;
inline constexpr double kDialogName = 17;
inline constexpr double kDialogHeaderGap = 12;
inline constexpr double kCheck = 22;
inline constexpr double kEmptyTitle = 15;
inline constexpr double kEmptyHint = 13.5;
inline constexpr double kEmptyHintLine = 1.35;
inline constexpr qint64 kTimeoutMs = 300000;  // "Тайм-аут на 5 мин"

}  // namespace guildsm
