#pragma once
// The fixed colours of the gift shop's pages (the auction, the wallet and the not-enough-feathers
// dialog) beyond the gift palette: the dark hero cards, the banner, the balance card, the green
// top-up and the status pills.

#include <QColor>

namespace shop_tokens {

// Hero cards, dark in both modes.
inline constexpr QRgb kHeroFill = 0xFF12121A;
inline constexpr QRgb kHeroBorder = 0xFF2C2C3A;
inline constexpr QRgb kHeroDim = 0xFF9D9DAC;
inline constexpr QRgb kHeroPill = 0xFF22222D;
inline constexpr QRgb kHeroFade = 0x0012121A;   // the panel's gradient starts transparent
inline constexpr QRgb kBadgeFill = 0x8C000000;  // the on-sale badge over a cover
inline constexpr QRgb kAmber = 0xFFFBBF24;
inline constexpr QRgb kPulse = 0xFF22C55E;

// The my-gifts banner's diagonal gradient and its tile.
inline constexpr QRgb kBannerFrom = 0xFF2563EB;
inline constexpr QRgb kBannerTo = 0xFF312E81;
inline constexpr QRgb kBannerTile = 0x33FFFFFF;
inline constexpr QRgb kMiniBorder = 0xCCFFFFFF;
inline constexpr QRgb kMiniShadow = 0x59000000;

// Soon cards and sold rows.
inline constexpr QRgb kSoonHoverBorder = 0xFF4B4B5E;
inline constexpr QRgb kPriceTag = 0xB3000000;
inline constexpr QRgb kSoldText = 0xFFFB7185;
inline constexpr QRgb kSoldFill = 0x26F43F5E;

// The balance pill's chip and the wallet's green top-up.
inline constexpr QRgb kChipGreen = 0xFF16A34A;
inline constexpr QRgb kTopUpFrom = 0xFF16A34A;
inline constexpr QRgb kTopUpTo = 0xFF22C55E;
inline constexpr QRgb kCreditFill = 0x2622C55E;
inline constexpr QRgb kDiscountFill = 0x2922C55E;

// The wallet's balance card.
inline constexpr QRgb kBalanceFrom = 0xFF7C3AED;
inline constexpr QRgb kBalanceTo = 0xFF3B0F8C;
inline constexpr QRgb kBalanceGlow = 0x80E9D5FF;
inline constexpr QRgb kBalanceGlowEnd = 0x00E9D5FF;
inline constexpr QRgb kBalanceSoft = 0xCCFFFFFF;  // its secondary texts

// The not-enough-feathers badge.
inline constexpr QRgb kBadgeRing = 0x337C3AED;

}  // namespace shop_tokens
