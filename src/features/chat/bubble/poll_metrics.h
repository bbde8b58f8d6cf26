#pragma once
// Sizes and fixed colours of the poll bubble and the new-poll dialog, in logical pixels.

#include <QColor>

namespace pollui {

// The bubble's column: the window width less this, clamped to the range below.
inline constexpr double kWindowInset = 72;
inline constexpr double kMinWidth = 160;
inline constexpr double kMaxWidth = 300;

// Text sizes before the appearance's font scale.
inline constexpr double kQuestionPx = 14;
inline constexpr double kTypePx = 11.5;
inline constexpr double kOptionPx = 13.5;
inline constexpr double kPercentPx = 12.5;
inline constexpr double kVotersPx = 10.5;
inline constexpr double kVoteButtonPx = 13;
inline constexpr double kActionPx = 11.5;
inline constexpr double kCountPx = 11;
inline constexpr double kFieldPx = 12.5;

inline constexpr double kTypeAbove = 3;
inline constexpr double kOptionsAbove = 10;
inline constexpr double kOptionGap = 6;
inline constexpr double kRowPadV = 5;
inline constexpr double kMark = 19;
inline constexpr double kMarkGap = 10;
inline constexpr double kSquareRadius = 5;
inline constexpr double kPercentColumn = 34;
inline constexpr double kDot = 16;
inline constexpr double kDotGap = 6;
inline constexpr double kBar = 4;
inline constexpr double kBarAbove = 5;
inline constexpr double kVotersAbove = 3;
inline constexpr double kFooterAbove = 6;
inline constexpr double kVoteButtonH = 36;
inline constexpr double kVoteButtonRadius = 10;
inline constexpr double kVoteButtonBelow = 8;
inline constexpr double kActionGap = 12;
inline constexpr double kActionLineGap = 4;
inline constexpr double kAddBoxH = 34;
inline constexpr double kAddBoxRadius = 10;
inline constexpr double kAddBoxPadH = 10;
inline constexpr double kDisabledOpacity = 0.45;
inline constexpr int kMaxOptions = 12;

// The quiz marks, the own-message tick and the new-poll dialog's correct-answer marker.
inline constexpr QColor kQuizRight(0x4C, 0xD9, 0x7B);
inline constexpr QColor kQuizWrong(0xFF, 0x5A, 0x5F);
inline constexpr QColor kOwnTick(0x3B, 0x82, 0xF6);
inline constexpr QColor kOnMark(255, 255, 255);

// The new-poll dialog's switch badges.
inline constexpr QColor kBadgeWho(0x5B, 0x8D, 0xEF);
inline constexpr QColor kBadgeMultiple(0x8B, 0x5C, 0xF6);
inline constexpr QColor kBadgeAdd(0x22, 0xB8, 0xCF);
inline constexpr QColor kBadgeRevote(0xF5, 0x9E, 0x0B);
inline constexpr QColor kBadgeShuffle(0xEC, 0x48, 0x99);
inline constexpr QColor kBadgeTime(0xF9, 0x73, 0x16);

}  // namespace pollui
