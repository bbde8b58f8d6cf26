/*
 * Supplies the compile-time measurements, SVG path strings and theme-independent colours that the
 * folder editor's widgets and its hand-painted rows draw from. Whole-pixel integers mostly feed
 * layout and geometry, while doubles feed painting, fonts and radii. Several values are shared
 * across pieces: the card radius shapes the cards, the name box, the emoji grid and the add-chats
 * rows alike, and the row gap also separates the header's title from its buttons. A change made
 * for one piece therefore shows in the others.
 */
#pragma once
// Sizes, glyphs and the fixed colours of the folder editor, in logical pixels.

#include <QColor>

namespace foldered {

// Header.
inline constexpr int kHeaderHeight = 56;
inline constexpr int kHeaderPadX = 12;
inline constexpr int kRoundButton = 36;
inline constexpr double kRoundGlyph = 18;
inline constexpr double kPressScale = 0.94;
inline constexpr double kTitleSize = 17;
inline constexpr double kHeaderBorder = 1;

// Column and cards.
inline constexpr int kSideMargin = 14;
inline constexpr int kColumnTop = 6;
inline constexpr int kColumnBottom = 24;
inline constexpr double kCardRadius = 14;
// Used in two ways: the main view's cards truncate it to an int for the gap between rows and then
// paint a line of this height there, so a fraction such as 0.5 would leave no gap at all.
inline constexpr double kRowLine = 1;
inline constexpr double kLabelSize = 12.5;
inline constexpr double kLabelSpacing = 0.4;
inline constexpr int kLabelPadX = 16;
inline constexpr int kLabelTop = 18;
inline constexpr int kLabelBottom = 8;
inline constexpr double kCaptionSize = 12.5;
inline constexpr int kCaptionTop = 8;

// The name box and the emoji picker.
inline constexpr int kNameBoxHeight = 52;
inline constexpr int kNameBoxPadX = 14;
inline constexpr double kNameSize = 16;
inline constexpr int kEmojiButton = 36;
inline constexpr double kEmojiGlyph = 18;
inline constexpr double kEmojiButtonRadius = 10;
inline constexpr int kEmojiCell = 38;
// Twice this value is also the space between the name box and the emoji grid.
inline constexpr int kEmojiGap = 4;
inline constexpr int kEmojiPad = 10;
inline constexpr double kEmojiCellGlyph = 22;
inline constexpr double kEmojiCellRadius = 10;

// Rows.
inline constexpr int kRowPadX = 14;
inline constexpr int kAddRowHeight = 50;
inline constexpr double kAddGlyph = 22;
inline constexpr double kRowText = 15.5;
inline constexpr int kRowGap = 12;
inline constexpr int kChatAvatar = 42;
inline constexpr int kChatRowPadY = 8;
inline constexpr int kCrossTap = 32;
inline constexpr double kCrossGlyph = 18;
inline constexpr int kPickAvatar = 44;
inline constexpr int kPickRowPadY = 8;
inline constexpr int kTypeRowHeight = 52;
inline constexpr int kTypeTile = 30;
inline constexpr double kTypeTileRadius = 8;
inline constexpr double kTypeGlyph = 18;
inline constexpr double kCheckCircle = 22;
inline constexpr double kCheckBorder = 2;
inline constexpr double kCheckGlyph = 14;
inline constexpr int kEmptyRowHeight = 56;
inline constexpr int kSectionGap = 6;

// The search box.
inline constexpr int kSearchHeight = 44;
inline constexpr int kSearchTop = 10;
inline constexpr double kSearchRadius = 12;
inline constexpr double kSearchGlyph = 18;
inline constexpr int kSearchGlyphGap = 8;
inline constexpr double kSearchText = 15.5;
inline constexpr double kSelectionAlpha = 0.28;

// Fixed colours.
inline constexpr QColor kOnAccent(255, 255, 255);
inline constexpr QColor kCross(0xFF, 0x6B, 0x7E);
// Avatar colour of a listed id that matches no loaded chat.
inline constexpr auto kUnknownChatColor = "#555";
// The tiles of the chat types.
inline constexpr auto kContactsTile = "#2E9BF0";
inline constexpr auto kNonContactsTile = "#FF9F40";
inline constexpr auto kGroupsTile = "#34C759";
inline constexpr auto kChannelsTile = "#FF5C5C";
inline constexpr auto kBotsTile = "#A75CFF";

// Glyphs.
inline constexpr auto kCloseGlyph = "M18 6 6 18M6 6l12 12";
inline constexpr auto kCheckGlyphPath = "M20 6 9 17l-5-5";
inline constexpr auto kPlusGlyph = "M12 5v14M5 12h14";
inline constexpr auto kSearchGlyphPath = "M21 21l-4.35-4.35M11 4a7 7 0 1 1 0 14 7 7 0 0 1 0-14Z";
inline constexpr auto kBookmarkGlyph = "M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z";

}  // namespace foldered
