#pragma once
// Sizes and durations of the context menus: the overlay's reveal, the message menu's panel,
// rows, reaction strip and tag palette. Logical pixels and milliseconds.

namespace menus {
inline constexpr int kRevealMs = 210;      // opening
inline constexpr int kRevealBackMs = 140;  // closing
inline constexpr double kMsgMenuWidth = 222;
inline constexpr double kChatMenuWidth = 240;
inline constexpr double kGap = 8;  // between the strip and the panel
inline constexpr double kPanelRadius = 14;
inline constexpr double kPanelPad = 6;
inline constexpr double kItemHeight = 36;
inline constexpr double kItemRadius = 9;
inline constexpr double kItemIcon = 16;
inline constexpr double kItemPadX = 10;
inline constexpr double kItemIconGap = 11;
inline constexpr double kItemText = 13.5;
inline constexpr double kItemWrapPadY = 8;  // above and below a label that takes two lines
inline constexpr double kDividerHeight = 9;
inline constexpr double kFooterIcon = 15;
inline constexpr double kFooterGap = 9;
inline constexpr double kFooterText = 12;
inline constexpr double kFooterHeight = 30;
inline constexpr double kStripHeight = 48;
inline constexpr double kStripPad = 6;
inline constexpr double kEmoji = 36;         // diameter of a quick reaction
inline constexpr double kEmojiShare = 0.56;  // emoji size of the diameter
inline constexpr double kEmojiHoverScale = 1.22;
inline constexpr int kEmojiHoverMs = 110;
inline constexpr double kGridWidth = 264;
inline constexpr double kGridMaxHeight = 176;
inline constexpr int kGridColumns = 7;
inline constexpr double kTagButton = 38;
inline constexpr double kTagEmoji = 19;
inline constexpr double kTagSpacing = 6;
}  // namespace menus
