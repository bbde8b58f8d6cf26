#pragma once
// Sizes and durations of the desktop composer, its bars and its suggestion lists (logical pixels
// and milliseconds).

namespace composerm {

inline constexpr double kJoinHeight = 48;
inline constexpr double kJoinRadius = 16;
inline constexpr double kCardRadius = 16;
inline constexpr double kPlateRadius = 24;
inline constexpr double kPlateRadiusWithBar = 22;
inline constexpr int kFieldRowMinHeight = 48;
inline constexpr int kFieldMinHeight = 22;
inline constexpr double kFieldTextSize = 13.5;
inline constexpr int kRoundBtn = 40;
inline constexpr double kRoundIcon = 19;
inline constexpr double kRoundStroke = 1.7;
inline constexpr int kSwitchMs = 180;
inline constexpr int kDelayedClearMs = 1200;
inline constexpr double kLineScaleBase = 18;  // the line limit counts lines of this size, three per line
inline constexpr int kMinLines = 2;
inline constexpr int kMaxLines = 12;

inline constexpr int kMentionMaxHeight = 216;
inline constexpr int kMentionRowHeight = 44;
inline constexpr double kMentionAvatar = 30;
inline constexpr int kStickerStripHeight = 60;
inline constexpr int kStickerSize = 52;
inline constexpr int kStickerGap = 6;

inline constexpr int kBarStripeW = 2;
inline constexpr int kBarStripeH = 30;
inline constexpr int kBarClose = 26;
inline constexpr double kBarTextSize = 12;

inline constexpr int kLockRailW = 40;
inline constexpr int kLockRailH = 84;
inline constexpr double kLockRailRadius = 20;

}  // namespace composerm
