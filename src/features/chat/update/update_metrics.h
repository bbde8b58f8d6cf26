#pragma once
// Sizes, paddings, radii and durations of the update views (banner, forced gate, progress cover),
// in logical pixels and milliseconds.

namespace updatem {

// The banner card in the sidebar header.
inline constexpr double kBannerRadius = 14;
inline constexpr double kBannerPad = 12;
inline constexpr double kBannerTopGap = 8;  // above the card, below what precedes it in the header
inline constexpr double kBannerTitleSize = 13;
inline constexpr double kBannerTextSize = 11.5;
inline constexpr double kBannerLineGap = 2;
inline constexpr double kBannerBlockGap = 10;  // between the texts and the button or progress
inline constexpr double kBannerDarkTint = 0.10;
inline constexpr double kBannerLightTint = 0.07;
inline constexpr double kBannerBorderAlpha = 0.28;
inline constexpr double kCloseBox = 22;
inline constexpr double kCloseSize = 12;

// The install button of the banner.
inline constexpr double kButtonHeight = 32;
inline constexpr double kButtonTextSize = 12.5;

// The banner's progress block.
inline constexpr double kSpinnerBox = 14;
inline constexpr int kSpinnerTurnMs = 900;
inline constexpr double kProgressRowHeight = 18;
inline constexpr double kProgressGap = 8;
inline constexpr double kProgressTextSize = 12;
inline constexpr double kBarHeight = 4;
inline constexpr double kBarTrackAlpha = 0.18;
inline constexpr double kSizesGap = 6;
inline constexpr double kSizesTextSize = 11;

// The forced gate.
inline constexpr double kGateColumn = 380;
inline constexpr double kGatePad = 24;
inline constexpr double kGateTitleSize = 22;
inline constexpr double kGateTextSize = 14;
inline constexpr double kGateGap = 12;
inline constexpr double kGateButtonGap = 24;
inline constexpr double kGateButtonHeight = 48;
inline constexpr double kGateButtonRadius = 14;
inline constexpr double kGateButtonTextSize = 14;
inline constexpr double kGateLinkGap = 14;
inline constexpr double kGateLinkSize = 13;
inline constexpr double kGateBusyOpacity = 0.6;

// The progress cover.
inline constexpr double kCoverAlpha = 0.95;
inline constexpr double kCoverColumn = 360;
inline constexpr double kCoverPad = 24;
inline constexpr double kCoverTitleSize = 22;
inline constexpr double kCoverTextSize = 14;
inline constexpr double kCoverGap = 12;
inline constexpr double kCoverBarGap = 24;
inline constexpr double kCoverBarHeight = 6;
inline constexpr double kCoverBarRadius = 3;
inline constexpr double kCoverBarTrackAlpha = 0.18;
inline constexpr double kCoverLabelGap = 10;
inline constexpr double kCoverLabelSize = 12.5;

}  // namespace updatem
