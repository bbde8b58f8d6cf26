/*
 * Holds the compile-time numbers that fix the drawer's slide, header, grouped rows, toggle and
 * version line. They are plain constants without logic, but several are tied to each other by
 * sums, so changing one can mean changing its partners.
 */
#pragma once
// Sizes and timings of the application drawer, in logical pixels and milliseconds.

namespace drawerm {

inline constexpr int kSlideMs = 280;
// With the 294 wide panel this is 1.1 * 294 = 323.4 pixels to the left, so a closed panel lies
// fully outside its place with 29.4 to spare.
inline constexpr double kSlideFrom = -1.1;  // panel widths left of its place when closed
inline constexpr double kPanelWidth = 294;
inline constexpr double kTopExtra = 34;  // below the window's top, on top of the drawer gap
inline constexpr double kContentPad = 12;

inline constexpr double kBannerHeight = 96;
inline constexpr double kAvatar = 64;
inline constexpr double kAvatarInitials = 20;
inline constexpr double kAvatarRing = 3;
inline constexpr double kAvatarTop = 52;
inline constexpr double kHeaderSide = 16;
inline constexpr double kNameGap = 8;
inline constexpr double kNameSize = 18;
inline constexpr double kNameSpacing = -0.3;
inline constexpr double kVerified = 15;
inline constexpr double kNameBadge = 18;
inline constexpr double kHandleSize = 13;
inline constexpr double kHandleGap = 2;
inline constexpr double kHeaderBottom = 14;

inline constexpr double kGroupRadius = 12;
inline constexpr double kGroupGap = 12;
inline constexpr double kHairline = 0.5;
// Equals kItemPadX + kPlate + kLabelGap, 11 + 26 + 11 = 48.
inline constexpr double kHairlineIndent = 48;
inline constexpr double kItemHeight = 46;
inline constexpr double kItemPadX = 11;
inline constexpr double kLabelGap = 11;
inline constexpr double kLabelSize = 14;
inline constexpr double kChevron = 18;

inline constexpr double kPlate = 26;
inline constexpr double kPlateRadius = 7;
inline constexpr double kPlateIcon = 15.5;

inline constexpr double kToggleWidth = 44;
inline constexpr double kToggleHeight = 26;
inline constexpr double kToggleInset = 2;
// Fits the track height exactly: 22 + 2 * kToggleInset = 26. The width leaves 44 - 4 - 22 = 18 of
// travel.
inline constexpr double kKnob = 22;
inline constexpr double kKnobShadowDy = 1.5;
inline constexpr double kKnobShadowBlur = 3;

inline constexpr double kVersionGap = 2;
inline constexpr double kVersionSize = 11.5;
inline constexpr double kVersionHeight = 30;

}  // namespace drawerm
