#pragma once
// Sizes of the chat menu and its folder picker beyond the rows it shares with the message menu
// (menus_metrics.h), and the one colour of its own. Logical pixels.

#include <QColor>

namespace chat_menu {
inline constexpr double kBackTitle = 13.5;  // the picker's back row, semi-bold
inline constexpr double kHintText = 12.5;
inline constexpr double kHintPadY = 8;
inline constexpr double kChevron = 15;  // the trailing chevron of a row that opens a page
inline constexpr double kFolderRowHeight = 40;
inline constexpr double kFolderTile = 28;
inline constexpr double kFolderTileRadius = 9;
inline constexpr double kFolderEmoji = 14;
inline constexpr double kFolderGap = 11;
inline constexpr double kFolderName = 13.5;
inline constexpr double kFolderCheck = 20;
inline constexpr double kFolderCheckRing = 2;
inline constexpr double kFolderTint = 0.16;                  // the folder's colour on its tile
inline constexpr QColor kDangerHover(0xFF, 0x5A, 0x6E, 31);  // at 0.12 under a destructive row
inline constexpr QColor kTick(255, 255, 255);                // the check mark on the accent
}  // namespace chat_menu
