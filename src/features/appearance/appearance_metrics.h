#pragma once
// Sizes of the appearance controls, the appearance page and its previews, in logical pixels
// and milliseconds.

namespace appearancem {

inline constexpr double kSwatchGap = 12;  // between swatches and between their lines
inline constexpr double kSwatchSize = 38;
inline constexpr double kPaletteRowGap = 10;  // between the page's two rows of six
inline constexpr double kTileGap = 10;        // between the theme tiles
inline constexpr int kResetArmMs = 3000;
inline constexpr double kResetInertOpacity = 0.45;

// The page.
inline constexpr double kTitleBarRoom = 34;
inline constexpr double kBarHeight = 56;
inline constexpr double kBackBalance = 90;
inline constexpr double kColumnWidth = 420;
inline constexpr double kHairline = 0.5;
inline constexpr double kTitleSize = 15;
inline constexpr double kBackSize = 14;

// The large preview.
inline constexpr double kSafeMargin = 20;
inline constexpr double kBadgeHeight = 30;
inline constexpr double kBadgeGap = 14;
inline constexpr double kWindowMaxWidth = 940;
inline constexpr double kWindowMaxHeight = 640;
inline constexpr double kWindowMinHeight = 300;
inline constexpr double kListFromWidth = 450;
inline constexpr double kListWidth = 170;
inline constexpr double kListPadding = 10;
inline constexpr double kListRowHeight = 56;
inline constexpr double kHeaderHeight = 64;
inline constexpr double kHeaderMinWidth = 400;
inline constexpr double kConversationMinWidth = 360;
inline constexpr double kConversationMargin = 10;
inline constexpr double kMessageGap = 8;
inline constexpr double kComposerHeight = 30;
inline constexpr double kComposerMargin = 10;
inline constexpr double kComposerText = 11.5;

// The small card.
inline constexpr double kCardRadius = 20;
inline constexpr double kCardMargin = 8;
inline constexpr double kCardTopHeight = 38;
inline constexpr double kCardAvatar = 26;
inline constexpr double kCardInitials = 9.5;
inline constexpr double kCardBottomHeight = 34;
inline constexpr double kCardSend = 24;
inline constexpr double kCardBubbleMax = 230;
inline constexpr double kCardBubbleRadius = 14;
inline constexpr double kCardTailRadius = 5;
inline constexpr double kCardBubbleText = 13;
inline constexpr double kCardBubbleGap = 5;
inline constexpr double kCardPlaceholder = 12;

}  // namespace appearancem
