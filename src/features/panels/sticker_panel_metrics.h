/*
 * Holds layout numbers as compile-time constants that several sources can include without
 * duplicate definitions. Column counts, list limits and milliseconds are int, while lengths are
 * double so that dividing a width keeps its fraction. No constant is computed from another, so
 * related values must be changed together by hand.
 */
#pragma once
// Sizes and durations of the composer's sticker, emoji and GIF panel and its tabs.

namespace stickerpanel {

inline constexpr double kWidth = 374;
inline constexpr double kHeight = 432;
inline constexpr double kRadius = 16;
inline constexpr double kTabHeight = 42;
inline constexpr double kTabLabelPx = 13;
inline constexpr double kTabUnderline = 2;
inline constexpr double kStarPx = 18;
inline constexpr double kSearchHeight = 34;
// Half of kSearchHeight (34 / 2 = 17), which rounds the field's ends into full semicircles; a new
// height needs a new radius.
inline constexpr double kSearchRadius = 17;
inline constexpr double kSearchInnerX = 12;
inline constexpr double kSearchOuterX = 12;
inline constexpr double kSearchOuterY = 10;
inline constexpr double kSearchIconPx = 15;
inline constexpr double kSearchIconStroke = 1.8;
inline constexpr double kSearchGap = 8;
inline constexpr double kSearchTextPx = 13;
inline constexpr int kGifDebounceMs = 300;
inline constexpr double kGifPagingRoom = 240;

// The emoji tab.
inline constexpr int kEmojiColumns = 8;
// At kWidth, a pad on both sides leaves 374 - 2 * 8 = 358, or 44.75 for each of the 8 columns.
inline constexpr double kEmojiSidePad = 8;
inline constexpr double kEmojiGlyphFraction = 0.64;
inline constexpr double kEmojiCaptionHeight = 28;
inline constexpr double kEmojiCaptionPx = 11;
inline constexpr double kCatBarHeight = 40;
inline constexpr double kCatGlyphPx = 20;
inline constexpr double kCatDimOpacity = 0.45;
inline constexpr int kJumpMs = 260;
inline constexpr double kCellRadius = 8;

// The stickers tab.
inline constexpr int kStickerColumns = 4;
inline constexpr double kStickerBox = 64;
inline constexpr double kRecentBox = 56;
// Eight boxes of kRecentBox take 8 * 56 = 448, wider than kWidth, so a full list cannot fit one
// row at that size.
inline constexpr int kRecentMax = 8;
inline constexpr int kQuickColumns = 5;
inline constexpr double kQuickGlyphPx = 34;
inline constexpr double kCaptionRowHeight = 30;
inline constexpr double kHeaderRowHeight = 40;
inline constexpr double kPillHeight = 28;
inline constexpr double kPillPadX = 10;
inline constexpr double kPillTextPx = 12.5;
inline constexpr double kPillGap = 6;
inline constexpr double kEmptyCardHeight = 150;
inline constexpr double kNoResultsHeight = 120;
inline constexpr double kTabSidePad = 10;

}  // namespace stickerpanel
