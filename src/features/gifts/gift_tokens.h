#pragma once
// The colours of the gift screens: the palette's light and dark pairs, the accent and the
// fixed colours of the kit. Nothing else in the feature names a colour.

#include <QColor>

struct GiftPalette {
    QColor page;        // page background
    QColor strong;      // strong text
    QColor dim;         // dim text
    QColor card;        // card fill
    QColor cardBorder;  // card border
    QColor neutral;     // empty tracks, failed images, unreadable colours
    QColor accentText;
    QColor purple;
    QColor green;
};

namespace gift_tokens {

inline constexpr QRgb kAccent = 0xFF7C3AED;
/// Labels and spinners on the accent, the sheen's band, and the black of barriers and shadows.
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kBright = 0xFFA855F7;
inline constexpr QRgb kSoldBarEnd = 0xFFC084FC;
/// The rarity pill's fill over a picture (drawn at 70 %).
inline constexpr QRgb kPillOnImage = 0xFF0F0F14;
/// The floating figure's shadow at its centre.
inline constexpr QRgb kFigureShadow = 0xA6000000;
/// The backdrop of a copy that has none (or not four colours), centre to rim.
inline constexpr QRgb kDefaultBackdrop[4] = {0xFF3730A3, 0xFF1E1B4B, 0xFF12102E, 0xFF0A0920};

inline GiftPalette palette(bool light) {
    if (light)
        return GiftPalette{QColor::fromRgba(0xFFF4F4F7), QColor::fromRgba(0xFF14141B), QColor::fromRgba(0xFF5F5F6E),
                           QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFE1E1E8), QColor::fromRgba(0xFFECECF1),
                           QColor::fromRgba(0xFF6D28D9), QColor::fromRgba(0xFF9333EA), QColor::fromRgba(0xFF15803D)};
    return GiftPalette{QColor::fromRgba(0xFF0F0F14), QColor::fromRgba(0xFFF5F5F7), QColor::fromRgba(0xFF9D9DAC),
                       QColor::fromRgba(0xFF17171F), QColor::fromRgba(0xFF2C2C3A), QColor::fromRgba(0xFF22222D),
                       QColor::fromRgba(0xFFD8B4FE), QColor::fromRgba(0xFFC084FC), QColor::fromRgba(0xFF4ADE80)};
}

}  // namespace gift_tokens
