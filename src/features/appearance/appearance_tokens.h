#pragma once
// The appearance screens' fixed colours: the accent palette, the plates of their rows and the
// sample gradients of the previews.

#include <QColor>

#include <array>

namespace appearancet {

/// The accent palette in display order; the first is the default accent.
inline constexpr std::array<QColor, 12> kPalette{
    QColor(0x7C, 0x5C, 0xFF), QColor(0x5C, 0x8C, 0xFF), QColor(0x0A, 0x84, 0xFF), QColor(0x00, 0xB8, 0xC4),
    QColor(0x1D, 0x9E, 0x75), QColor(0x34, 0xC7, 0x59), QColor(0xFF, 0xC5, 0x3D), QColor(0xFF, 0x9F, 0x40),
    QColor(0xFF, 0x6B, 0x4A), QColor(0xD4, 0x53, 0x7E), QColor(0xE0, 0x56, 0x7E), QColor(0xB0, 0x5C, 0xFF)};
inline constexpr QColor kDefaultAccent(0x7C, 0x5C, 0xFF);

inline constexpr QColor kPlatePurple(0xBF, 0x5A, 0xF2);
inline constexpr QColor kPlateBlue(0x0A, 0x84, 0xFF);
inline constexpr QColor kPlateGreen(0x30, 0xD1, 0x58);
inline constexpr QColor kPlateOrange(0xFF, 0x9F, 0x0A);
inline constexpr QColor kPlateGrey(0x8E, 0x8E, 0x93);

/// Text on the accent (the outgoing bubble and the send button of the small card).
inline constexpr QColor kOnAccent(0xFF, 0xFF, 0xFF);
/// The faint tint under the controls column: white in the dark theme, black in the light one.
inline constexpr QColor kColumnTintDark(0xFF, 0xFF, 0xFF, 0x08);
inline constexpr QColor kColumnTintLight(0x00, 0x00, 0x00, 0x08);

}  // namespace appearancet
