#pragma once
// Colours of the profile card that do not follow the theme: the presence dot, the row plates,
// the safety rows, the selection bar's delete, the QR card's themes and its ink.

#include <QColor>

#include <array>
#include <utility>

namespace profilet {

inline constexpr QColor kOnline(0x30, 0xD1, 0x58);
inline constexpr QColor kPlateQr(0x5E, 0x5C, 0xE6);
inline constexpr QColor kPlateOther(0x8E, 0x8E, 0x93);
inline constexpr QColor kPlateAt(0x0A, 0x84, 0xFF);
inline constexpr QColor kPlateReport(0xFF, 0x9F, 0x0A);
inline constexpr QColor kDanger(0xFF, 0x45, 0x3A);
inline constexpr QColor kSelDelete(0xE8, 0x65, 0x7A);

// The window buttons on the cover: black at 45 %, a white border at 20 %.
inline constexpr QColor kWinBtnFill(0, 0, 0, 115);
inline constexpr QColor kWinBtnBorder(255, 255, 255, 51);
// The cover's fade starts at black at 20 %.
inline constexpr QColor kCoverShade(0, 0, 0, 51);
// The surface and hairline of the dark theme: white at 18/255 and 23/255.
inline constexpr QColor kSurfaceDark(255, 255, 255, 18);
inline constexpr QColor kHairlineDark(255, 255, 255, 23);

// Media tiles: the video wash, the duration label, the unselected check.
inline constexpr QColor kVideoWash(0, 0, 0, 51);
inline constexpr QColor kDurationBg(0, 0, 0, 171);
inline constexpr QColor kCheckOff(0, 0, 0, 102);

// The QR card: white poster, the ink the code's colours lean towards.
inline constexpr QColor kPoster(255, 255, 255);
inline constexpr QColor kQrInk(20, 20, 33);
inline constexpr QColor kSwatchGlyph(255, 255, 255, 204);

/// The card's eight themes (first, last), in picker order.
inline constexpr std::array<std::pair<QColor, QColor>, 8> kQrThemes{{
    {QColor(0x8B, 0x5C, 0xF6), QColor(0x3B, 0x82, 0xF6)},
    {QColor(0x22, 0xD3, 0xEE), QColor(0x3B, 0x82, 0xF6)},
    {QColor(0xA7, 0x8B, 0xFA), QColor(0xEC, 0x48, 0x99)},
    {QColor(0x34, 0xD3, 0x99), QColor(0x10, 0xB9, 0x81)},
    {QColor(0xFB, 0x71, 0x85), QColor(0xF4, 0x3F, 0x5E)},
    {QColor(0xF4, 0x72, 0xB6), QColor(0xA8, 0x55, 0xF7)},
    {QColor(0xF5, 0x9E, 0x0B), QColor(0xEF, 0x44, 0x44)},
    {QColor(0x60, 0xA5, 0xFA), QColor(0xA7, 0x8B, 0xFA)},
}};

}  // namespace profilet
