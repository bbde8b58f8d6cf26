#pragma once
// Sizes, durations and the fixed light-on-dark colours of the sign-in card, its fields, the
// gate, the challenge screens and the ban screen (drawn on the dark sign-in background in every
// theme).

#include <QColor>

namespace signinm {

// Colours.
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kTransparent(0, 0, 0, 0);
inline constexpr QColor kAccentFrom(0x7C, 0x5C, 0xFF);
inline constexpr QColor kAccentTo(0x5B, 0x3B, 0xE8);
inline constexpr QColor kLink(0xB9, 0xA6, 0xFF);
inline constexpr QColor kError(0xFF, 0x6B, 0x6B);
inline constexpr QColor kValid(0x34, 0xC7, 0x59);
inline constexpr QColor kDisabledFill(0x2A, 0x24, 0x38);
inline constexpr QColor kCardDark(0x14, 0x0E, 0x22);
inline constexpr QColor kLavender(0xF4, 0xF1, 0xFF);
inline constexpr QColor kBoxOn(0x7C, 0x5C, 0xFF);
inline constexpr QColor kBoxOnBorder(0x9B, 0x7D, 0xFF);
inline constexpr QColor kQrViolet(0x5B, 0x3B, 0xE8);
inline constexpr QColor kNearBlack(0x1A, 0x16, 0x24);
inline constexpr QColor kGrey(0x80, 0x80, 0x8A);
inline constexpr QColor kBlack(0, 0, 0);
inline constexpr QColor kGlassCard(0x1B, 0x12, 0x33, 0xD9);
inline constexpr QColor kDevStrip(0x34, 0xC7, 0x59, 0x24);
// The avatar palette; entries 6 to 9 are our own.
struct Grad {
    QColor from, to;
};
inline constexpr Grad kAvatarPalette[10] = {
    {QColor(0x7C, 0x5C, 0xFF), QColor(0x5B, 0x3B, 0xE8)}, {QColor(0xFF, 0x6B, 0x6B), QColor(0xEE, 0x5A, 0x24)},
    {QColor(0x34, 0xC7, 0x59), QColor(0x0A, 0x8F, 0x3C)}, {QColor(0x00, 0x7A, 0xFF), QColor(0x00, 0x55, 0xD4)},
    {QColor(0xFF, 0x95, 0x00), QColor(0xE6, 0x7E, 0x00)}, {QColor(0xAF, 0x52, 0xDE), QColor(0x8E, 0x44, 0xAD)},
    {QColor(0x14, 0xB8, 0xA6), QColor(0x0E, 0x74, 0x90)}, {QColor(0xF4, 0x3F, 0x5E), QColor(0xBE, 0x12, 0x3C)},
    {QColor(0xEA, 0xB3, 0x08), QColor(0xCA, 0x8A, 0x04)}, {QColor(0x63, 0x66, 0xF1), QColor(0x43, 0x38, 0xCA)},
};

// Widths that pick frames.
inline constexpr double kDesktopMinWidth = 960;
inline constexpr double kWideMinWidth = 720;
inline constexpr double kPhoneCapFrom = 520;
inline constexpr int kPhoneFormWidth = 440;
inline constexpr int kDesktopFormWidth = 420;
inline constexpr int kNewsPanelWidth = 320;
inline constexpr int kNewsFormInset = 300;
inline constexpr int kNewsFormShift = 80;
inline constexpr int kNewsMs = 400;
inline constexpr int kNewsButtonMs = 300;

// Timing.
inline constexpr int kLoadingMs = 1200;
inline constexpr int kStepSwitchMs = 450;
inline constexpr double kStepSlide = 0.08;
inline constexpr int kButtonFadeMs = 200;
inline constexpr int kActionRowDimMs = 250;
// The captcha notice's paragraph, as a multiple of the font's line.
inline constexpr double kNoticeLineHeight = 1.35;

// Fields.
inline constexpr int kFieldHeight = 52;
inline constexpr int kFieldRadius = 15;
inline constexpr int kFieldPadding = 16;
inline constexpr int kFieldIcon = 18;
inline constexpr int kFieldIconGap = 11;
inline constexpr int kFieldTrailingGap = 10;
inline constexpr double kFieldFill = 0.06;
inline constexpr double kFieldBorder = 0.12;
inline constexpr double kFieldText = 15;
inline constexpr int kTypeStartMs = 400, kTypeFocusedMs = 200, kTypeCharMs = 65, kTypeHoldMs = 2000;
inline constexpr int kEraseCharMs = 35, kEraseHoldMs = 800;
inline constexpr int kCodeBoxW = 48, kCodeBoxH = 56, kCodeBoxGap = 10, kCodeBoxRadius = 14;
inline constexpr double kCodeBoxText = 22;

// The six-digit code screens (the reset-code step and the e-mail challenge): one column, one set
// of gaps.
inline constexpr int kCodeAnimation = 180;
inline constexpr int kCodeAnimationGap = 20;  // animation to heading
inline constexpr int kCodeHeadingGap = 8;     // heading to the line under it
inline constexpr int kCodeBoxesGap = 28;      // that line to the boxes
inline constexpr int kCodeDevGap = 12;        // boxes to the test code
inline constexpr int kCodeCaptionGap = 8;     // to the caption under the boxes
inline constexpr int kCodeActionsGap = 22;    // to the main action
inline constexpr int kCodeResendGap = 12;     // main action to the resend link
inline constexpr double kDimmedLine = 0.55;   // the line under a heading

// Pieces.
inline constexpr int kButtonRadius = 15;
inline constexpr int kBackButton = 48;
inline constexpr int kAvatar = 72, kAvatarArea = 76, kAvatarBadge = 24;
inline constexpr int kQrBox = 216, kQrCode = 192, kQrRadius = 18;
inline constexpr int kBoxSize = 20, kBoxRadius = 6;
inline constexpr int kGlassCardW = 920, kGlassCardH = 660, kGlassCardRadius = 28;

}  // namespace signinm
