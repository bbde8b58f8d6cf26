#pragma once
// Sizes, paddings, radii and durations of the profile card, its QR card and the shared media
// browser, in logical pixels and milliseconds.

namespace profilem {

// The panel and its header.
inline constexpr double kPanelMaxW = 420;
inline constexpr double kPanelSideGap = 24;  // the panel is at most the area's width less this
inline constexpr double kPanelMaxHFraction = 0.9;
inline constexpr double kPanelRadius = 24;
inline constexpr double kHeaderH = 196;
inline constexpr double kCoverH = 150;
inline constexpr double kWinBtn = 32;
inline constexpr double kWinBtnInset = 12;
inline constexpr double kWinBtnGap = 8;
inline constexpr double kWinGlyph = 14;
inline constexpr double kAvatarRing = 108;
inline constexpr double kAvatar = 96;
inline constexpr double kAvatarInitials = 30;
inline constexpr double kNameSize = 24;
inline constexpr double kNameBadge = 16;  // the award badges after the name
inline constexpr double kPresenceDot = 7;
inline constexpr double kPresenceSize = 13.5;
inline constexpr double kDragEdge = 40;
inline constexpr double kDragCloseSpeed = 250;  // px/s

// The information card and its rows.
inline constexpr double kCardSide = 16;
inline constexpr double kCardRadius = 16;
inline constexpr double kPlate = 30;
inline constexpr double kPlateRadius = 8;
inline constexpr double kRowPadX = 12;
inline constexpr double kRowPadY = 11;
inline constexpr int kAboutMaxLines = 12;

// Actions and safety.
inline constexpr double kTileH = 64;
inline constexpr double kTileRadius = 14;
inline constexpr double kTileGap = 10;
inline constexpr double kSafetyDividerIndent = 58;

// The item menu.
inline constexpr double kMenuW = 230;
inline constexpr double kMenuItemH = 38;
inline constexpr double kMenuPadY = 6;
inline constexpr double kMenuEdge = 8;

// The QR card.
inline constexpr double kQrCardW = 340;
inline constexpr double kQrCardMaxH = 640;
inline constexpr int kQrSize = 216;
inline constexpr double kQrMargin = 12;
inline constexpr double kQrLogo = 46;
inline constexpr double kQrLogoPad = 4;
inline constexpr double kQrInkShare = 0.4;
inline constexpr double kSwatch = 60;
inline constexpr int kToggleMs = 150;

// The shared media browser.
inline constexpr int kGridColumns = 3;
inline constexpr double kGridGap = 4;
inline constexpr double kTileCorner = 8;
inline constexpr int kTileDecodeWidth = 360;
inline constexpr double kRowH = 56;
inline constexpr double kRowIcon = 38;
inline constexpr double kSearchH = 38;
inline constexpr double kMoreH = 36;
inline constexpr int kTabFadeMs = 220;
inline constexpr double kTabSlide = 0.06;
inline constexpr double kSwipeSpeed = 240;  // px/s
inline constexpr double kSelBarActionH = 34;

}  // namespace profilem
