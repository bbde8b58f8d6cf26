/*
 * Holds the numbers and icon outlines that the settings screens lay themselves out with; nothing
 * here runs. The settingsm constants cover the desktop window, its rail and search, and the phone
 * window, while foldersubm covers the settings sub-window. As inline constexpr values they can be
 * included from several sources and still be one definition. Fractional sizes are cut or rounded
 * by their users, as SettingsBar does when it places its parts. Some values have to agree with
 * others, such as the bar's height and the paddings that clear it, so a change to one may call for
 * a change to its partners.
 */
#pragma once
// Sizes, paddings, radii and durations of the settings screen, in logical pixels and
// milliseconds.

#include <QMargins>

namespace settingsm {
// The desktop window.
inline constexpr double kWideFrom = 1000;
inline constexpr double kWindowMargin = 24;
inline constexpr double kPanelMaxWidth = 900;
inline constexpr double kPanelMaxHeight = 640;
inline constexpr double kPanelRadius = 18;
inline constexpr double kRailWidth = 264;
inline constexpr double kRailLine = 0.5;
inline constexpr int kContentPadLeft = 36;
inline constexpr int kContentPadTop = 34;
inline constexpr int kContentPadRight = 44;
inline constexpr int kContentPadBottom = 24;
inline constexpr int kSwitchMs = 300;
inline constexpr double kSwitchRise = 0.035;  // of the incoming section's height
inline constexpr double kCloseSize = 34;
inline constexpr double kCloseRadius = 10;
inline constexpr double kCloseInset = 12;
inline constexpr double kCloseGlyph = 17;
// SVG path data whose second stroke is relative: it starts at 6,6 and the line of 12,12 ends at
// 18,18, crossing the first stroke at 12,12.
inline constexpr auto kClosePath = "M18 6 6 18M6 6l12 12";

// The rail.
inline constexpr int kRailPadLeft = 12;
inline constexpr int kRailPadTop = 16;
inline constexpr int kRailPadRight = 12;
inline constexpr int kRailPadBottom = 12;
inline constexpr double kCardRadius = 12;
inline constexpr int kCardPad = 8;
inline constexpr double kCardAvatar = 42;
inline constexpr double kCardGap = 11;
inline constexpr double kRailGap = 12;
inline constexpr double kRailStatus = 17;
inline constexpr double kNavHeight = 36;
inline constexpr int kNavPadX = 7;
inline constexpr double kNavPlate = 24;
inline constexpr double kNavGap = 10;
inline constexpr double kNavBelow = 2;
inline constexpr double kNavRadius = 9;
inline constexpr int kHoverMs = 160;
inline constexpr double kRevealDx = -10;

// Search.
inline constexpr double kFieldHeight = 34;
inline constexpr double kFieldRadius = 10;
inline constexpr double kFieldPadX = 10;
inline constexpr double kFieldGlyph = 17;
inline constexpr double kFieldGap = 6;
inline constexpr double kFieldClear = 16;
inline constexpr double kResultRadius = 10;
inline constexpr int kResultPadX = 8;
inline constexpr int kResultPadY = 7;
// The lens is two half arcs of radius 7 that run from 11,18 up to 11,4 and back, so its centre is
// 11,11; the handle goes from 20,20 to 16,16.
inline constexpr auto kSearchPath = "M11 18a7 7 0 1 0 0-14 7 7 0 0 0 0 14zM20 20l-4-4";
inline constexpr auto kClearPath = "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM9 9l6 6M15 9l-6 6";

// The phone window.
inline constexpr double kBarBack = 42;
// Counts twice, as the back button does, when the title's room is worked out: a bar 360 wide
// leaves 360 - 2 * 12 - 2 * 42 = 252 for the capsule.
inline constexpr double kBarPadX = 12;
// Together with kBarBack this gives the bar's height without an inset, 8 + 42 = 50, which has to
// match kBarHeight.
inline constexpr double kBarPadTop = 8;
inline constexpr double kBarCapsuleRadius = 22;
inline constexpr double kBarBlur = 30;
inline constexpr double kBarFill = 0.09;
// How far below its resting place the title sits at opacity 0; at 0.5 it is 3 px low.
inline constexpr double kBarTitleShift = 6;
inline constexpr auto kBackPath = "M15 18l-6-6 6-6";
inline constexpr int kDetailPadX = 14;
// The 50 repeats kBarHeight and the 22 is the space left under the bar, so this has to follow when
// the bar's height changes.
inline constexpr int kDetailPadTop = 22 + 50;
inline constexpr int kDetailPadBottom = 20;
// Added to kDetailPadTop when the preview is pinned: 72 + 190 = 262, which clears the backdrop,
// whose fade ends at 254.
inline constexpr int kPreviewExtraTop = 190;
inline constexpr double kPreviewHeight = 176;
inline constexpr double kPreviewMarginX = 14;
inline constexpr double kBarHeight = 50;

// The phone root page and its hero.
inline constexpr double kHeroBase = 210;
inline constexpr double kRevealStart = 90;  // before the hero's bottom edge
inline constexpr double kRevealSpan = 50;
inline constexpr double kParallax = 0.45;
inline constexpr double kAvatarOverlap = 59.52;
inline constexpr double kAvatarBlockW = 166;
inline constexpr double kAvatarBlockH = 104;
inline constexpr double kAvatar = 96;
inline constexpr double kAvatarRing = 4;
inline constexpr double kGlow = 186;
inline constexpr double kNameGap = 12;
inline constexpr double kNameSize = 28;
inline constexpr double kNamePadX = 24;
inline constexpr double kHeroStatus = 22;
inline constexpr double kHandleGap = 3;
inline constexpr double kHandleSize = 15;
inline constexpr double kEditGap = 16;
inline constexpr double kEditPadX = 18;
inline constexpr double kEditPadY = 9;
inline constexpr double kEditGlyph = 16;
inline constexpr double kEditTextGap = 7;
inline constexpr double kHeroBottom = 26;
inline constexpr int kRootPadX = 14;
inline constexpr int kRootGroupGap = 22;
inline constexpr int kRootBottom = 22;
inline constexpr double kBackdropBelowBar = 18;
inline constexpr int kSpringMs = 320;
inline constexpr double kCoverBottomGap = 4;
inline constexpr auto kEditPath = "M4 20h4L19 9l-4-4L4 16zM14 6l4 4";
// The two literals join into one string. The space that ends the first keeps 12 and 22 apart;
// without it they would read as the single coordinate 1222.
inline constexpr auto kVerifiedPath =
    "M12 2l2.4 2.2 3.2-.4.8 3.1 2.8 1.6-1.3 3 1.3 3-2.8 1.6-.8 3.1-3.2-.4L12 "
    "22l-2.4-2.2-3.2.4-.8-3.1L2.8 15.5l1.3-3-1.3-3 2.8-1.6.8-3.1 3.2.4z";
}  // namespace settingsm

// The settings sub-window and its chat-folders page.
namespace foldersubm {
inline constexpr double kFullBelowWidth = 600;  // a phone-sized window narrower than this: full screen
inline constexpr double kDialogMaxWidth = 480;
inline constexpr double kDialogMaxHeight = 0.86;  // of the window's height
inline constexpr double kDialogRadius = 22;
// QMargins takes left, top, right, bottom, so the left side here is 6 and the right 10.
inline constexpr QMargins kHeaderPad{6, 8, 10, 8};
inline constexpr double kHeaderHairline = 0.5;
inline constexpr int kBackWidth = 40;
inline constexpr int kBackHeight = 36;
inline constexpr double kBackRadius = 11;
inline constexpr double kBackGlyph = 28;
inline constexpr double kHeaderTitle = 16;
inline constexpr QMargins kPagePad{16, 20, 16, 24};
inline constexpr double kHeroPlateSize = 64;
inline constexpr int kHeroGap = 14;
inline constexpr double kHeroTitle = 22;
inline constexpr double kHeroTitleSpacing = -0.4;
inline constexpr int kHeroTitleGap = 6;
inline constexpr double kHeroText = 14;
inline constexpr double kHeroTextHeight = 1.4;
inline constexpr int kHeroBelow = 24;
inline constexpr double kPlate = 30;
inline constexpr double kPlateRadius = 8;
inline constexpr double kPlateAlpha = 0.22;
inline constexpr double kPlateEmoji = 16;
inline constexpr double kPlateGap = 14;
inline constexpr QMargins kFolderRowPad{16, 10, 8, 10};
inline constexpr double kRowName = 16;
inline constexpr double kRowCount = 13;
inline constexpr double kRowLineGap = 1;
inline constexpr int kBinSize = 40;
inline constexpr double kBinRadius = 10;
inline constexpr double kBinGlyph = 21;
inline constexpr int kBinAfter = 8;
inline constexpr QMargins kRecRowPad{16, 10, 14, 10};
inline constexpr double kRecPillGap = 10;
inline constexpr double kPillText = 13.5;
inline constexpr double kPillPadX = 14;
inline constexpr double kPillPadY = 7;
inline constexpr double kPillFillAlpha = 0.16;
}  // namespace foldersubm
