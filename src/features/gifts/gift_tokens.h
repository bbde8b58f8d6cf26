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
inline constexpr QRgb kBright = 0xFFA855F7;
inline constexpr QRgb kSoldBarEnd = 0xFFC084FC;
/// The backdrop of a copy that has none (or not four colours), centre to rim.
inline constexpr QRgb kDefaultBackdrop[4] = {0xFF3730A3, 0xFF1E1B4B, 0xFF12102E, 0xFF0A0920};

inline GiftPalette palette(bool light) {
    if (light)
        return GiftPalette{QColor::fromRgba(0xFFF6F5FA), QColor::fromRgba(0xFF14121C), QColor::fromRgba(0xFF6B6880),
                           QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFE4E1EE), QColor::fromRgba(0xFFECEAF3),
                           QColor::fromRgba(0xFF6D28D9), QColor::fromRgba(0xFF7C3AED), QColor::fromRgba(0xFF059669)};
    return GiftPalette{QColor::fromRgba(0xFF0B0A10), QColor::fromRgba(0xFFF4F3F8), QColor::fromRgba(0xFF9D9DAC),
                       QColor::fromRgba(0xFF16151D), QColor::fromRgba(0xFF26252F), QColor::fromRgba(0xFF22212B),
                       QColor::fromRgba(0xFFC4B5FD), QColor::fromRgba(0xFFA78BFA), QColor::fromRgba(0xFF34D399)};
}

}  // namespace gift_tokens
