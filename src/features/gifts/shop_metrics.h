/*
 * Collects the shop pages' layout numbers as compile-time constants, so a change here reaches the
 * code that uses them when it is rebuilt. Many sizes come as a Narrow and a Wide value; no
 * breakpoint is set here, so the code that lays out the page picks between them. The values are
 * whole numbers except the tilt and the pulse's low point, which are doubles.
 */
#pragma once
// Sizes and durations of the gift shop's pages (the gifts screen, the auction page, the wallet
// and the not-enough-feathers dialog), in logical pixels and milliseconds. Colours are in
// shop_tokens.h.

namespace shop_metrics {

// Auction page.
inline constexpr int kPagePadNarrow = 16;
inline constexpr int kPagePadWide = 32;
inline constexpr int kSectionGap = 20;
// With kPagePadWide on both sides this comes to 1216 + 2 × 32 = 1280.
inline constexpr int kWideColumn = 1216;
inline constexpr int kPillHeightNarrow = 36;
inline constexpr int kPillHeightWide = 40;
inline constexpr int kPillIconNarrow = 18;
inline constexpr int kPillIconWide = 20;
inline constexpr int kBannerNarrow = 64;
inline constexpr int kBannerWide = 72;
inline constexpr int kBannerRadius = 20;
inline constexpr int kBannerSheenBand = 70;
// On Qt's alpha scale of 0 to 255 this is 20 %.
inline constexpr int kBannerSheenAlpha = 51;
inline constexpr int kBannerSheenMs = 3600;
inline constexpr int kMiniWide = 36;
inline constexpr int kMiniNarrow = 30;
inline constexpr int kMiniHeightWide = 48;
inline constexpr int kMiniHeightNarrow = 40;
inline constexpr int kMiniStepCutWide = 14;
inline constexpr int kMiniStepCutNarrow = 12;
inline constexpr int kMiniPad = 3;
inline constexpr double kMiniTilt = 10;  // degrees
inline constexpr int kCarouselExtra = 178;
inline constexpr int kDotOn = 20;
// Equal to kDotHeight, so a dot of this width is as wide as it is high; change the two together to
// keep that.
inline constexpr int kDotOff = 6;
inline constexpr int kDotHeight = 6;
inline constexpr int kDotGap = 6;
inline constexpr int kDotRow = 22;
inline constexpr int kDotMs = 200;
inline constexpr int kHeroRadius = 28;
inline constexpr int kHeroHeightWide = 440;
inline constexpr int kHeroCoverDecodeWide = 900;
inline constexpr int kHeroAboutMax = 520;
inline constexpr int kHeroSoldMax = 560;
inline constexpr int kHeroBuyWidth = 210;
inline constexpr int kHeroViewWidth = 280;
inline constexpr int kPulseDot = 8;
inline constexpr int kPulseMs = 1600;
inline constexpr double kPulseLow = 0.35;
inline constexpr int kGapNarrow = 12;
inline constexpr int kGapWide = 16;
inline constexpr int kSoonLift = 3;
inline constexpr int kSoonHoverMs = 200;
inline constexpr int kSoonRadius = 20;
inline constexpr int kSoldRowHeight = 80;
inline constexpr int kSoldCover = 56;
// Three times kSoldCover (3 × 56), so a change to one needs the other to keep the ratio.
inline constexpr int kSoldCoverDecode = 168;

// Wallet page.
inline constexpr int kWalletColumn = 520;
inline constexpr int kWalletColumnGap = 32;
inline constexpr int kBalanceCardHeight = 200;
inline constexpr int kBalanceFeather = 120;
inline constexpr int kPackRow = 64;
inline constexpr int kPackRows = 6;  // rows 0 to 5 carry a divider below
inline constexpr int kEntryRow = 60;
inline constexpr int kEntryIcon = 36;
inline constexpr int kCardRadius = 20;
// Multiply before dividing in whole numbers: 250 feathers are 250 × 150 / 100 = 375 roubles, while
// 150 / 100 alone would round down to 1.
inline constexpr int kRatePer100 = 150;  // roubles per 100 feathers
inline constexpr int kFirstPack = 4;

// The not-enough-feathers dialog.
inline constexpr int kNoFeathersHeight = 330;
inline constexpr int kNoFeathersWidth = 360;
inline constexpr int kNoFeathersBadge = 72;

}  // namespace shop_metrics
