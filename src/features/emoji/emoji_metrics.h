#pragma once
// Sizes of the emoji status badge and picker, in logical pixels.

namespace emojim {

// The badge: a square of the glyph size + 4; the placeholder's glyph, inner space and corner
// as shares of the glyph size.
inline constexpr double kBadgeExtra = 4;
inline constexpr double kGlyphLineHeight = 1.15;
inline constexpr double kPlaceholderGlyph = 0.72;
inline constexpr double kPlaceholderInset = 0.14;
inline constexpr double kPlaceholderRadius = 0.34;

// The picker.
inline constexpr double kPanelMaxWidth = 420;
inline constexpr double kPanelMaxHeight = 620;
inline constexpr double kWindowMargin = 16;
inline constexpr double kPanelRadius = 20;
inline constexpr double kPanelPad = 16;
inline constexpr double kHeaderHeight = 40;
inline constexpr double kTitleSize = 16;
inline constexpr double kCloseButton = 32;
inline constexpr double kCloseIcon = 16;
inline constexpr double kCaptionSize = 11.5;
inline constexpr double kCaptionHeight = 26;
inline constexpr double kCell = 44;
inline constexpr double kCellGap = 6;
inline constexpr double kCellRadius = 12;
inline constexpr double kGlyphSize = 24;
inline constexpr double kCustomBox = 30;
inline constexpr double kPlusIcon = 18;
inline constexpr double kSectionGap = 8;
inline constexpr double kRemoveHeight = 40;
inline constexpr double kRemoveRadius = 12;
inline constexpr double kRemoveText = 13.5;
inline constexpr int kRecentShown = 16;

}  // namespace emojim
