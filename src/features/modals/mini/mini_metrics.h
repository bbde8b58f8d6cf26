#pragma once
// Sizes of the floating mini chat, in logical pixels.

namespace mini {

inline constexpr double kPanelW = 340, kPanelH = 432, kPanelRadius = 18;
inline constexpr double kHeaderH = 52, kHeaderPadX = 12, kAvatar = 30, kNameGap = 10;
inline constexpr double kNameSize = 14, kLabelSize = 11.5;
inline constexpr double kClose = 28, kCloseIcon = 16, kCloseRadius = 8;
inline constexpr double kListPadX = 10, kListPadY = 8;
inline constexpr double kBubbleMaxW = 240, kBubbleGap = 6, kBubblePadX = 10, kBubblePadY = 7;
inline constexpr double kBubbleRadius = 13, kBubbleTail = 5;
inline constexpr double kTextSize = 13.5, kLineHeight = 1.35, kTimeSize = 10.5, kTimeGap = 2;
inline constexpr double kSenderAvatar = 18, kSenderSize = 11.5, kSenderGap = 4;
inline constexpr double kBottomH = 50, kBottomPad = 10, kSend = 30, kSendIcon = 16, kFieldGap = 8;
inline constexpr double kNoticeSize = 12.5;
inline constexpr double kMaskRoom = 24;  // around the panel: its shadow is drawn there

}  // namespace mini
