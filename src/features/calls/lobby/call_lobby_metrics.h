#pragma once
// Sizes of the group-call lobby, the invite picker and the incoming-call card (logical pixels).

namespace call_lobby {

// The lobby column and its preview box.
inline constexpr int kColumnMax = 460;
inline constexpr double kPreviewMaxWidth = 420;
inline constexpr double kPreviewSideMargin = 48;  // the window's width minus this
inline constexpr double kPreviewTallMin = 160;
inline constexpr double kPreviewWideMin = 140;
inline constexpr double kPreviewMaxShare = 0.42;  // of the window's height
inline constexpr double kPreviewRadius = 16;
inline constexpr int kTitleSize = 17;
inline constexpr int kErrorSize = 13;
inline constexpr double kErrorLineHeight = 1.35;
inline constexpr int kJoinHeight = 46;
inline constexpr double kJoinRadius = 14;
inline constexpr int kJoinSize = 14;
inline constexpr int kSpacing = 16;
inline constexpr double kEndRotation = 135;

// The invite picker.
inline constexpr double kPickerMaxWidth = 420;
inline constexpr double kPickerMaxShare = 0.85;  // of the window's height
inline constexpr double kPickerRadius = 22;
inline constexpr int kPickerPad = 20;
inline constexpr int kCloseSide = 34;
inline constexpr int kRowHeight = 62;
inline constexpr double kRowAvatar = 46;
inline constexpr double kSelDot = 24;
inline constexpr double kSelDotBorder = 2;
inline constexpr double kDisabledOpacity = 0.45;
inline constexpr int kFooterButtonHeight = 38;
inline constexpr double kFooterRadius = 12;

// The incoming-call card.
inline constexpr int kCardEdge = 12;
inline constexpr double kCardRadius = 18;
inline constexpr int kCardPad = 12;
inline constexpr int kCardHeight = 66;
inline constexpr double kCallerCircle = 42;
inline constexpr int kCallerInitialsSize = 16;
inline constexpr int kCardNameSize = 15;
inline constexpr int kCardSubSize = 12;
inline constexpr int kRoundIcon = 44;
inline constexpr double kRoundGlyph = 20;
inline constexpr int kButtonGap = 10;

}  // namespace call_lobby
