#pragma once
// The call views' palette: a fixed dark look whatever the app theme, with only the brand colour
// following the user's accent. The window state sets the brand (AppState::_syncCallAccent); the
// call kit, tiles, lobby and menus read it. UI thread only.

#include <QColor>

class CallPalette {
public:
    /// The brand colour; #7C5CFF until set.
    static QColor brand();
    static void setBrand(QColor colour);

    /// The brand mixed 28 % of the way towards white: active states, speaking rings, values.
    static QColor accent();
    /// The brand at 16 % opacity: the fill of active buttons.
    static QColor accentSoft();
    /// The danger red at 16 % opacity: the fill of buttons in the `off` state.
    static QColor dangerSoftBg();
    /// Text and icons on the brand: near-black above a relative luminance of 0.55, else white.
    static QColor onBrand();

    /// Relative luminance of an sRGB colour (WCAG 2 formula), 0 … 1.
    static double luminance(const QColor &colour);
    /// `colour` moved `amount` (0 … 1) of the way towards white; alpha kept.
    static QColor lighter(const QColor &colour, double amount);

    static constexpr QColor kDefaultBrand{0x7C, 0x5C, 0xFF};
    static constexpr QColor kDanger{0xE8, 0x34, 0x4A};       // end button fill
    static constexpr QColor kDangerText{0xFF, 0x7A, 0x8A};   // off, muted and dangerous icons and texts
    static constexpr QColor kOnDark{0x0B, 0x08, 0x12};       // ink on a pale brand
    static constexpr QColor kText{0xF4, 0xF2, 0xFA};         // near-white text
    static constexpr QColor kMuted{0x9A, 0x96, 0xA8};        // secondary texts, idle icons
    static constexpr QColor kGround{0x0A, 0x09, 0x0F};       // the call screens' ground
    static constexpr QColor kPanel{0x16, 0x14, 0x1E};        // pills, menus, chips, tiles
    static constexpr QColor kPanelHover{0x26, 0x23, 0x31};   // the neutral button while hovered
    static constexpr QColor kButton{0x1F, 0x1C, 0x29};       // the neutral button
    static constexpr QColor kBorder{0x2A, 0x27, 0x36};       // panel borders
    static constexpr QColor kBorderHover{0x4A, 0x46, 0x5A};  // a tile's border under the pointer
    static constexpr QColor kHighlight{255, 255, 255, 18};   // a menu row under the pointer
    static constexpr QColor kBadge{0, 0, 0, 140};            // a tile's name badge
    static constexpr QColor kShadow{0, 0, 0, 102};           // menus: black at 40 %
    static constexpr QColor kKnob{0xF4, 0xF2, 0xFA};         // the slider's knob
    static constexpr QColor kTrack{0x3A, 0x36, 0x48};        // the slider's bar
    static constexpr QColor kErrorText{0xFF, 0x9A, 0xA6};    // the lobby's error line
    static constexpr QColor kWhite{255, 255, 255};

private:
    static QColor _brand;
};
