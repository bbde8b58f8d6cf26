/*
 * Gives the creation modals and previews their fixed numbers and icon paths, all known at compile
 * time, so nothing here runs or holds state. Being `inline constexpr`, each constant has one
 * definition however many source files include the header. Sizes are mostly `double`, which allows
 * values such as 13.5, while line counts and milliseconds are `int`.
 */
#pragma once
// Sizes and durations of the creation modals, the join preview and the public preview, in
// logical pixels and milliseconds.

namespace compose {

// The compose modal.
inline constexpr int kSearchDebounceMs = 300;
inline constexpr double kComposeCardWidth = 440;
inline constexpr double kComposeCardMaxHeight = 520;
inline constexpr double kComposeCardRadius = 16;
inline constexpr double kComposePad = 16;
inline constexpr double kComposeHeaderHeight = 52;
inline constexpr double kComposeTitleSize = 16;
inline constexpr double kCloseBox = 30;
// Centred in the 30 pixel box, this leaves (30 - 14) / 2 = 8 on each side.
inline constexpr double kCloseGlyph = 14;
inline constexpr double kSearchBoxHeight = 40;
inline constexpr double kSearchBoxRadius = 12;
inline constexpr double kSearchGlyph = 16;
inline constexpr double kSearchTextSize = 14;
inline constexpr double kBodyLineHeight = 96;
inline constexpr double kBodyTextSize = 13.5;
inline constexpr double kResultRowHeight = 56;
// In a row of 56 a centred avatar leaves 8 above and below; raise the row height along with it to
// keep that space.
inline constexpr double kResultAvatar = 40;
inline constexpr double kResultGap = 12;
inline constexpr double kResultNameSize = 14.5;
inline constexpr double kComposeInviteAvatar = 64;
inline constexpr double kComposeInviteInitials = 20;

// The shared invite card and its button.
inline constexpr double kButtonHeight = 40;
inline constexpr double kButtonRadius = 12;
inline constexpr double kButtonTextSize = 13.5;
// A factor from 0 to 1, not a size.
inline constexpr double kBusyOpacity = 0.6;
inline constexpr double kCardNameSize = 16;
inline constexpr double kCardLineSize = 12.5;
inline constexpr double kCardDescriptionSize = 12;
// A number of text lines, so the height it stands for depends on the font.
inline constexpr int kCardDescriptionLines = 3;

// The join preview.
inline constexpr double kJoinPanelWidth = 320;
inline constexpr double kJoinPanelRadius = 20;
// With a panel 320 wide, the side padding leaves 320 - 2 * 20 = 280 for the content.
inline constexpr double kJoinPadX = 20, kJoinPadTop = 14, kJoinPadBottom = 20;
inline constexpr double kJoinMargin = 24;  // kept free above and below a panel that grew
inline constexpr double kJoinCloseRadius = 9;
inline constexpr double kJoinCloseStroke = 1.9;
inline constexpr double kJoinAvatar = 72;
inline constexpr double kJoinInitials = 22;
inline constexpr double kFailedTextSize = 13;
inline constexpr double kFailedSpace = 22;

// The new group or channel modal.
inline constexpr double kGroupPanelWidth = 440;
inline constexpr double kGroupPanelRadius = 16;
inline constexpr double kGroupHeaderHeight = 56;
inline constexpr double kGroupCloseBox = 36;
inline constexpr double kGroupBodyPad = 18;
inline constexpr double kGroupCircle = 86;
inline constexpr double kGroupCircleGlyph = 36;
inline constexpr double kGroupFieldRadius = 12;
inline constexpr double kGroupFieldTextSize = 13.5;
inline constexpr double kGroupFieldPadX = 12, kGroupFieldPadY = 10;
inline constexpr int kGroupDescriptionMinLines = 3;
// Has to stay at or above the minimum of 3 lines, or the range would be empty.
inline constexpr int kGroupDescriptionMaxLines = 6;
inline constexpr double kCreateBtnHeight = 32;
inline constexpr double kCreateBtnPadX = 16;
// A share of a height, not pixels: 0.88 of 800 gives 704.
inline constexpr double kGroupPanelHeightFraction = 0.88;

// The public preview.
inline constexpr double kPreviewBarHeight = 60;
// Centred in the 60 pixel bar, it leaves 10 above and below.
inline constexpr double kPreviewBarAvatar = 40;
inline constexpr double kPreviewBadge = 15;
inline constexpr double kPreviewCardMaxWidth = 400;
inline constexpr double kPreviewCardRadius = 16;
inline constexpr double kPreviewCardAvatar = 84;
inline constexpr double kPreviewClusterBadge = 17;
inline constexpr double kPreviewNameSize = 18;
inline constexpr double kPreviewWideButton = 46;

}  // namespace compose

namespace compose {

// Icons (SVG stroke paths in a 24 box).
inline constexpr auto kCrossIcon = "M6 6l12 12M18 6L6 18";
// The circle is drawn as two half arcs, because an SVG arc that ends where it starts draws
// nothing. The handle runs from the corner at 21,21 to about 16.65,16.65, just where it meets the
// circle.
inline constexpr auto kSearchIcon = "M11 19a8 8 0 1 0 0-16 8 8 0 0 0 0 16ZM21 21l-4.35-4.35";
inline constexpr auto kSpeakerIcon =
    "M3 11v2a1 1 0 0 0 1 1h2l5 4V6L6 10H4a1 1 0 0 0-1 1ZM15.5 8.5a5 5 0 0 1 0 7M18.5 5.5a9 9 0 0 1 0 13";
inline constexpr auto kAddPersonIcon =
    "M15 19v-1a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v1M8.5 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7ZM19 8v6M22 11h-6";
// The last stroke is only 0.01 long and shows as the dot of the "i" when line ends are round.
inline constexpr auto kInfoIcon = "M12 22a10 10 0 1 0 0-20 10 10 0 0 0 0 20ZM12 16v-4M12 8h.01";

}  // namespace compose
