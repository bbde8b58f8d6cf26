#pragma once
// Sizes, gaps and colours of the moderation screens (the report sheet, the notices, the limited
// account and the user's reports) and the staff kit they share.

#include <QColor>

namespace modm {

// The window counts as wide from this width.
inline constexpr int kWideFrom = 720;
// Wide lists keep to this width, centred.
inline constexpr int kListMaxWidth = 680;
inline constexpr int kListPadding = 16;
inline constexpr int kListGap = 12;

// Plates: list rows, the case header, the appointment editor, the limited screen.
inline constexpr double kPlateRow = 34;
inline constexpr double kPlateCase = 40;
inline constexpr double kPlateEditor = 44;
inline constexpr double kPlateLimited = 64;

// Cards and boxes.
inline constexpr double kCardRadius = 16;
inline constexpr int kCardPadding = 14;
inline constexpr double kBoxRadius = 12;
inline constexpr int kBoxPadding = 12;
inline constexpr double kFieldRadius = 12;
inline constexpr int kFieldPaddingX = 12;
inline constexpr int kFieldPaddingY = 10;
inline constexpr int kButtonHeight = 44;
inline constexpr double kButtonRadius = 12;
inline constexpr double kPillHeight = 24;
inline constexpr double kPillPaddingX = 10;

// Texts.
inline constexpr double kCaptionSize = 12;
inline constexpr int kCaptionWeight = 500;
inline constexpr double kCaptionSpacing = 0.3;
inline constexpr double kBodySize = 14.5;
inline constexpr double kTitleSize = 15.5;
inline constexpr double kMetaSize = 12.5;

// The report sheet.
inline constexpr int kSheetMaxWidth = 440;
inline constexpr double kSheetMaxHeight = 0.86;  // of the window
inline constexpr int kSheetPadding = 20;
inline constexpr double kSheetRadius = 20;
inline constexpr double kScrimAlpha = 0.5;
inline constexpr int kCommentLimit = 500;
inline constexpr int kSnapshotMaxLines = 5;
inline constexpr double kChipHeight = 32;
inline constexpr double kChipPaddingX = 14;
inline constexpr double kChipGap = 8;
inline constexpr double kChipSelectedAlpha = 0.16;

// The limited-account screen.
inline constexpr int kLimitedMaxWidth = 440;

// Plate and status colours.
inline const QColor kRed{0xFF, 0x45, 0x3A};
inline const QColor kOrange{0xFF, 0x9F, 0x0A};
inline const QColor kAmber{0xFF, 0xB8, 0x00};
inline const QColor kPurple{0xBF, 0x5A, 0xF2};
inline const QColor kGrey{0x8E, 0x8E, 0x93};
inline const QColor kGreen{0x30, 0xD1, 0x58};
inline const QColor kTeal{0x40, 0xC8, 0xE0};
inline const QColor kIndigo{0x5E, 0x5C, 0xE6};
inline const QColor kPink{0xFF, 0x37, 0x5F};
inline const QColor kBlue{0x0A, 0x84, 0xFF};
inline constexpr double kPillAlpha = 0.16;
// The fill of fields and neutral chips: white at 20/255 (dark), black at 15/255 (light).
inline const QColor kFieldFillDark{255, 255, 255, 20};
inline const QColor kFieldFillLight{0, 0, 0, 15};

}  // namespace modm
