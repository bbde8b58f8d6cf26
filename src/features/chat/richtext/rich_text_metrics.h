#pragma once
// Sizes, durations and tuning values of the rich message text, its spoilers and the link card.

namespace richtext {

// Spoilers.
inline constexpr int kSpoilerTwinkleMs = 2600;  // one particle phase
inline constexpr int kSpoilerRevealMs = 420;
inline constexpr double kSpoilerVeilAlpha = 0.16;
inline constexpr double kSpoilerVeilRadius = 4;
inline constexpr double kSpoilerAreaPerParticle = 26;  // square pixels per particle
inline constexpr int kSpoilerMinParticles = 6;
inline constexpr int kSpoilerMaxParticles = 520;
inline constexpr double kSpoilerDriftPx = 3;               // how far particles move apart while revealing
inline constexpr unsigned kSpoilerDefaultRgb = 0xEDEBFF;   // particles when the caller gives no colour
inline constexpr unsigned kFallbackTextRgb = 0xEDEBFF;     // text of a base style without colour
inline constexpr unsigned kFallbackMentionRgb = 0x7C5CFF;  // mentions without an accent; also the card's default accent
inline constexpr unsigned kBarrierRgb = 0x000000;          // the link card's barrier, under kLinkBarrierAlpha

// Styles of the runs.
inline constexpr double kCodeBackgroundAlpha = 0.10;
inline constexpr double kMentionBackgroundAlpha = 0.15;
inline constexpr int kMentionWeight = 700;
inline constexpr int kHashtagWeight = 600;
inline constexpr int kBoldWeight = 700;

// The link confirmation card.
inline constexpr int kLinkCardWidth = 340;
inline constexpr int kLinkCardRadius = 16;
inline constexpr int kLinkCardPadding = 20;
inline constexpr int kLinkCardGap = 10;
inline constexpr int kLinkAddressMaxLines = 4;
inline constexpr int kLinkAddressRadius = 10;
inline constexpr int kLinkAddressPadding = 10;
inline constexpr int kLinkButtonHeight = 40;
inline constexpr int kLinkButtonRadius = 12;
inline constexpr double kLinkBarrierAlpha = 0.40;

}  // namespace richtext
