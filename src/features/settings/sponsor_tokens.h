#pragma once
// The donation page's fixed colours and sizes: the accent of each theme, the certificate's
// finish, the emblem's gradient and the layout table of both layouts.

#include "widgets/membership_card.h"

#include <QColor>

namespace sponsorm {
inline constexpr QColor kAccentDark(0xFF, 0x6B, 0x4A);
inline constexpr QColor kAccentLight(0xE2, 0x4A, 0x2A);
inline constexpr QColor kFinishBase(0x2A, 0x07, 0x09);
inline constexpr QColor kFinishMid(0x8E, 0x22, 0x24);
inline constexpr QColor kFinishGlow(0xFF, 0x9A, 0x6B);
inline constexpr int kCertificateSeed = 11;
inline constexpr QColor kEmblemTop(0xFF, 0x8A, 0x5C);
inline constexpr QColor kEmblemBottom(0xE8, 0x33, 0x4F);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kShadow(0, 0, 0);
inline constexpr double kGlowDark = 0.2;  // the certificate glow's strength at its centre
inline constexpr double kGlowLight = 0.16;
inline constexpr double kEmblemBorderAlpha = 0.12;
inline constexpr double kNameAlpha = 0.85;
inline constexpr double kNameShadowAlpha = 0.35;
inline constexpr double kSubtitleAlpha = 0.6;
inline constexpr double kHeartAlpha = 0.9;

// The glow box beyond the certificate.
inline constexpr double kGlowSide = 80;
inline constexpr double kGlowAbove = 110;
inline constexpr double kGlowBelow = 120;

// Layout.
inline constexpr double kWideFrom = 520;
inline constexpr double kCertificateWidth = 340;  // the wide layout lays it out here, then scales
inline constexpr double kColumnShare = 0.45;
inline constexpr double kColumnMin = 236;
inline constexpr double kColumnMax = 260;
inline constexpr double kColumnGap = 24;
inline constexpr double kWideEmblem = 46;
inline constexpr double kNarrowEmblem = 64;
inline constexpr double kAmountCardRadius = 14;
inline constexpr double kPayHeight = 46;
inline constexpr double kIntroMaxWidth = 420;

// Amount rows, dense / roomy.
inline constexpr double kRowHeightDense = 40;
inline constexpr double kRowHeight = 50;
inline constexpr double kRowInset = 14;
inline constexpr double kPlateDense = 26;
inline constexpr double kPlate = 29;
inline constexpr double kPlateRadius = 8;
inline constexpr double kPlateIconDense = 15;
inline constexpr double kPlateIcon = 17;
inline constexpr double kTitleGap = 13;
inline constexpr double kRowTextDense = 14.5;
inline constexpr double kRowText = 15.5;
inline constexpr double kCheckSlotDense = 34;
inline constexpr double kCheckSlot = 44;
inline constexpr double kCheckSize = 20;
inline constexpr int kCheckFadeMs = 140;
}  // namespace sponsorm
