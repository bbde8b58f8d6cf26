/*
 * Compile-time sizes, durations and colours, with no state and no functions, grouped by the screen
 * part they belong to. The folder strip adds its paddings to the font's height to get tab, plate
 * and strip heights, so a change to one padding moves everything stacked around it. Some values
 * depend on each other, such as radius and height or the two label timings, and have to be changed
 * together.
 */
#pragma once
// Sizes, times and the fixed colours of the phone folder strip and the folder menu.

#include <QColor>

namespace folderm {

// The strip.
inline constexpr double kStripPadH = 12;
inline constexpr double kStripPadV = 6;
inline constexpr double kStackGap = 8;
inline constexpr double kPlateRadius = 20;
inline constexpr double kPlatePad = 3;
// Smaller than kTabPad, so selecting a tab with an emoji widens it by 6 (twice 14 minus 11)
// besides its label.
inline constexpr double kTabPadEmoji = 11;  // an unselected tab with an emoji
inline constexpr double kTabPad = 14;
inline constexpr double kTabPadV = 8;
inline constexpr double kEmojiSize = 16;
inline constexpr double kLabelSize = 14;
inline constexpr int kLabelWeight = 600;
inline constexpr double kEmojiGap = 6;
inline constexpr double kBadgeGap = 6;
// Both the pill's height and its least width. The radius below is half of it, so a narrow count is
// drawn as a circle.
inline constexpr double kBadgeMin = 18;
inline constexpr double kBadgeRadius = 9;
inline constexpr double kBadgePad = 5;
inline constexpr double kBadgeText = 10.5;
inline constexpr int kBadgeWeight = 700;
inline constexpr double kLensRadius = 16;
inline constexpr QColor kSelectedDark(255, 255, 255);  // a selected tab in the dark theme
inline constexpr QColor kBadgeInk(255, 255, 255);
inline constexpr int kLabelMs = 220;
// Longer than kLabelMs, so the late lens measure finds the labels at their final widths.
inline constexpr int kSettleMs = 250;
inline constexpr int kLensMs = 400;
// Horizontal distance a press may move and still count as a tap. Exactly 8 is a tap, anything more
// a drag.
inline constexpr double kDragSlop = 8;

// The menu.
inline constexpr int kMenuWidth = 250;
inline constexpr int kMenuEdge = 10;
inline constexpr int kMenuLeftShift = 20;
inline constexpr int kMenuTopShift = 12;
inline constexpr int kMenuHeightRoom = 360;
inline constexpr double kMenuRadius = 16;
inline constexpr int kMenuPad = 6;
inline constexpr int kMenuMs = 180;
inline constexpr double kRowRadius = 12;
inline constexpr int kRowPadH = 12;
inline constexpr int kRowPadV = 11;
inline constexpr double kRowIcon = 20;
inline constexpr double kRowIconStroke = 1.7;
inline constexpr int kRowGap = 12;
inline constexpr double kRowText = 15;
inline constexpr int kRowWeight = 500;
inline constexpr int kDividerInset = 8;
inline constexpr int kDividerGap = 5;
inline constexpr QColor kDanger(0xFF, 0x6B, 0x7E);

}  // namespace folderm

namespace folderm {

// The management screen.
inline constexpr int kManageBar = 52;
inline constexpr int kManageSide = 16;
inline constexpr int kManageIntroEmoji = 52;
inline constexpr int kManageIntroHeight = 150;
inline constexpr int kManageLabel = 34;
inline constexpr int kManageRow = 58;
inline constexpr int kManageTile = 38;
inline constexpr double kManageTileRadius = 11;
inline constexpr double kManageTileAlpha = 0.18;
inline constexpr double kManageCardRadius = 16;
inline constexpr int kManageGap = 18;
inline constexpr int kManageButton = 36;
inline constexpr QColor kPlusInk(255, 255, 255);
inline constexpr const char *kRecColor = "#34C759";  // the recommended folders' colour

}  // namespace folderm
