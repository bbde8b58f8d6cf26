#pragma once
// Sizes, durations and the fixed colours of the phone conversation screen: the glass pieces, the
// header, the message list with its scroll-down button, and swipe to reply.

#include <QColor>

namespace mobilechat {

// Glass and its colours.
inline constexpr double kGlassBlur = 30;
inline constexpr double kCapsuleFill = 0.09;
inline constexpr double kCircleFill = 0.5;
inline constexpr QColor kSoftWhite(255, 255, 255, 128);     // white at 0.5
inline constexpr QColor kGlassIcon(255, 255, 255, 158);     // white at 0.62
inline constexpr QColor kOnGlassDark(255, 255, 255, 36);    // white at 0.14
inline constexpr QColor kOnGlassLight(20, 16, 34, 20);      // rgb(20,16,34) at 0.08
inline constexpr QColor kChevronDark(255, 255, 255, 179);   // white at 0.7
inline constexpr QColor kBackBadgeDark(255, 255, 255, 46);  // white at 0.18
inline constexpr QColor kBackBadgeLight(20, 16, 34, 26);    // rgb(20,16,34) at 0.1
inline constexpr QColor kWhite(255, 255, 255);

// Keyboard and safe area.
inline constexpr double kResizedShare = 0.45;  // the window shrank by more than this share of kb
inline constexpr double kKeyboardGap = 8;
inline constexpr double kLiftAbove = 6;

// The header column.
inline constexpr double kBarTop = 56;
inline constexpr double kSearchBar = 52;
inline constexpr double kPinnedBar = 54;
inline constexpr double kTagBar = 50;
inline constexpr double kColumnSide = 10;
inline constexpr double kColumnTop = 10;
inline constexpr double kColumnGap = 6;
inline constexpr double kSearchRadius = 16;
inline constexpr double kHeaderH = 46;
inline constexpr double kHeaderShrinkH = 8;
inline constexpr double kAvatar = 38;
inline constexpr double kAvatarShrink = 12;
inline constexpr double kAvatarDecode = 46;
inline constexpr double kAvatarGap = 9;
inline constexpr double kTitlePx = 15;
inline constexpr double kSubtitlePx = 10.5;
inline constexpr double kSubtitleFade = 1.7;
inline constexpr double kBackIcon = 19;
inline constexpr double kBackPadLeft = 12;
inline constexpr double kBackPadRight = 8;
inline constexpr double kBackPadRightBadge = 6;
inline constexpr double kBackBadgeGap = 6;
inline constexpr double kBackBadgeMin = 20;
inline constexpr double kBackBadgeRadius = 10;
inline constexpr double kBackBadgePadX = 6;
inline constexpr double kBackBadgePx = 11;
inline constexpr double kBarIconBox = 40;
inline constexpr double kBarIconStroke = 1.9;
inline constexpr double kTopicsIcon = 19;
inline constexpr double kSearchIcon = 18;
inline constexpr double kCallIcon = 19;
inline constexpr double kRowEnd = 4;
inline constexpr double kThreadGap = 8;
inline constexpr double kCapsulePad = 12;  // the back capsule's side padding
inline constexpr double kPressScale = 0.94;
inline constexpr int kLongPressMs = 500;

// The screen's layers.
inline constexpr double kListTopBelow = 10;  // the list's top padding: the header height plus this
inline constexpr double kListBottomPad = 28;
inline constexpr double kFadeTopBelow = 14;
inline constexpr double kFadeBottom = 12;
inline constexpr double kBlurTopBelow = 12;
inline constexpr double kBlurBottom = 16;
inline constexpr double kCapsuleSide = 12;
inline constexpr double kCapsuleBelow = 6;
inline constexpr double kPipTopBelow = 72;
inline constexpr double kPipBottom = 24;
inline constexpr double kPillBelow = 8;
inline constexpr double kPillUnderPlayer = 44;

// The message list.
inline constexpr double kListSide = 12;
inline constexpr double kHighlightAlpha = 0.15;
inline constexpr int kPinCheckMs = 200;
inline constexpr double kPinBlankPx = 24;
inline constexpr double kShrinkFromPx = 16;
inline constexpr double kShrinkOverPx = 80;
inline constexpr double kShrinkUnreported = 96;
inline constexpr double kShrinkStep = 0.002;
inline constexpr double kNearBottomPx = 200;
inline constexpr double kSeparatorAtTop = 0.82;
inline constexpr double kDownButton = 46;
inline constexpr double kDownRight = 12;
inline constexpr double kDownAbove = 8;
inline constexpr double kDownIcon = 22;
inline constexpr int kDownFadeMs = 160;
inline constexpr double kDownBadgeMin = 18;
inline constexpr double kDownBadgeRadius = 9;
inline constexpr double kDownBadgeOverlap = 3;
inline constexpr double kDownBadgePx = 11;
inline constexpr double kGreetingWidth = 260;
inline constexpr double kGreetingSticker = 104;
inline constexpr double kGreetingWave = 44;

// Swipe to reply.
inline constexpr double kSwipeMax = 72;
inline constexpr double kSwipeArm = 52;
inline constexpr int kSwipeReturnMs = 180;
inline constexpr double kMark = 30;
inline constexpr double kMarkRight = 2;
inline constexpr double kMarkIcon = 15;
inline constexpr double kMarkScaleFrom = 0.7;

}  // namespace mobilechat
