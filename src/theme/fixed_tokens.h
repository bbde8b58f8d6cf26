#pragma once
// The colours that do not follow the theme: glyphs on coloured fills, thumbs, shadows, the
// brand colours of badges, and the few looks that are drawn for one named theme whatever the
// current one is (the theme tiles' miniatures, the glass plate and edge veil of each theme).
// Everything that does follow the theme is a ThemeTokens role. Views take colours from these
// two places only.

#include <QColor>

namespace fixed {

// Glyphs, checks and initials drawn on accent, gradient or badge fills.
inline constexpr QColor kOnColor(255, 255, 255);
// The round thumbs of switches and sliders.
inline constexpr QColor kThumb(255, 255, 255);
inline constexpr QColor kSwitchThumbShadow(0, 0, 0, 38);
inline constexpr QColor kSliderThumbShadow(0, 0, 0, 60);
// The light a plate gradient turns towards at its top (its alpha follows the plate's).
inline constexpr QColor kPlateHighlight(255, 255, 255);

// Glass.
inline constexpr QColor kGlassShadow(0, 0, 0, 77);
inline constexpr QColor kGlassBorderDark(255, 255, 255, 51);  // white at 0.2
inline constexpr QColor kGlassBorderLight(0, 0, 0, 34);
inline constexpr QColor kGlassPlateDark(20, 20, 25);
inline constexpr QColor kGlassPlateLight(255, 255, 255);
inline constexpr QColor kEdgeVeilDark(0x08, 0x08, 0x0B, 242);
inline constexpr QColor kEdgeVeilLight(0xF7, 0xF7, 0xF9, 247);

// The paper of a document page, white in both themes as the document draws it.
inline constexpr QColor kDocumentPaper(255, 255, 255);

// Placeholders and scrims.
inline constexpr QColor kSkeleton(255, 255, 255, 20);
inline constexpr QColor kPopupDim(0, 0, 0, 102);  // black at 0.4

// Badges.
inline constexpr QColor kSparkle(255, 255, 255);
inline constexpr QColor kSheen(255, 255, 255, 242);
inline constexpr QColor kCollectibleFrom(0x5C, 0x8C, 0xFF);
inline constexpr QColor kCollectibleTo(0x9D, 0x5C, 0xFF);
inline constexpr QColor kBadgeIdentity(0x3B, 0x82, 0xF6);
inline constexpr QColor kBadgeNotable(0xA8, 0x55, 0xF7);
inline constexpr QColor kBadgeSponsor(0xF5, 0xB9, 0x42);
inline constexpr QColor kBadgeModerator(0x34, 0xD3, 0x99);
inline constexpr QColor kBadgePartner(0xEC, 0x48, 0x99);
inline constexpr QColor kBadgeOwner(0x22, 0xD3, 0xEE);

// The update views: the forced gate's opaque cover per theme, and the progress cover's own
// colours, which do not follow the theme.
inline constexpr QColor kForcedGateDark(0x0E, 0x0B, 0x1A);
inline constexpr QColor kForcedGateLight(0xF5, 0xF5, 0xFA);
inline constexpr QColor kUpdateCover(0x08, 0x08, 0x0C);  // drawn at 95 % opacity
inline constexpr QColor kUpdateCoverTitle(0xF2, 0xF0, 0xFA);
inline constexpr QColor kUpdateCoverText(0x9C, 0x97, 0xB3);
inline constexpr QColor kUpdateCoverBar(0x8B, 0x5C, 0xF6);

// The activity card: the accents of what is watched and listened to, and the listen button's
// ink on its green pill (the pill is the listening accent).
inline constexpr QColor kActivityWatching(0x5B, 0x9B, 0xFF);
inline constexpr QColor kActivityListening(0x1D, 0xB9, 0x54);
inline constexpr QColor kActivityListenInk(0x06, 0x30, 0x1A);

// The miniature window a theme tile shows, per theme.
struct Miniature {
    QColor base, bar, grey;
};
inline constexpr Miniature kMiniatureDark{QColor(0x10, 0x10, 0x14), QColor(0x1C, 0x1C, 0x21), QColor(0x2C, 0x2C, 0x32)};
inline constexpr Miniature kMiniatureLight{QColor(0xF2, 0xF2, 0xF7), QColor(255, 255, 255), QColor(0xE3, 0xE3, 0xE8)};

}  // namespace fixed
