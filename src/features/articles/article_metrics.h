#pragma once
// Sizes of the article composer and of the article PDF (points: the PDF is written at 72 dpi, so
// one unit of the page is one point).

namespace article_metrics {

// ---- The composer dialog (logical pixels) ----
inline constexpr int kTitleLimit = 160;
inline constexpr int kDescriptionLimit = 480;
inline constexpr int kContentWidth = 580;
inline constexpr int kDialogMaxHeight = 720;  // taller content scrolls
inline constexpr int kBodyMinLines = 5;
inline constexpr int kBodyMaxLines = 12;
inline constexpr int kFileNameClusters = 64;
inline constexpr double kToolbarIcon = 18;
inline constexpr double kToolbarButton = 34;
inline constexpr double kSpacing = 10;
inline constexpr double kPadding = 20;

// ---- The page ----
inline constexpr double kPageWidth = 595.275590551181;
inline constexpr double kPageHeight = 841.8897637795275;
inline constexpr double kMargin = 44;
inline constexpr double kContentW = kPageWidth - 2 * kMargin;   // 507.27559055118104
inline constexpr double kContentH = kPageHeight - 2 * kMargin;  // 753.8897637795275
inline constexpr double kMm = 72.0 / 25.4;

// ---- Text ----
inline constexpr double kTextSize = 12;
inline constexpr double kTitleSize = 24;
inline constexpr double kH1Size = 20;
inline constexpr double kHeadingSize = 16;
inline constexpr double kCodeSize = 10;
inline constexpr double kScriptSize = 8;
inline constexpr double kSuperShift = 4;
inline constexpr double kSubShift = 3;
inline constexpr double kDescriptionSpacing = 5;
inline constexpr double kBulletSpacing = 5;

// ---- Gaps after blocks ----
inline constexpr double kAfterDescription = 5 * kMm;  // 14.173228346456694
inline constexpr double kAfterHead = 12;
inline constexpr double kAfterHeading = 5;
inline constexpr double kAfterParagraph = 7;
inline constexpr double kAfterCode = 8;
inline constexpr double kAfterTable = 8;
inline constexpr double kAfterFormula = 8;
inline constexpr double kAfterPicture = 6;

// ---- Bullets ----
inline constexpr double kBulletDiameter = 2 * kMm;
inline constexpr double kBulletLeft = 5 * kMm;
inline constexpr double kBulletTop = 1.5 * kMm;
inline constexpr double kBulletTextGap = 2 * kMm;
inline constexpr double kAfterBullet = 2 * kMm;

// ---- Tables ----
inline constexpr double kTableLine = 0.5;
inline constexpr double kCellPadding = 5;

// ---- Formulas ----
inline constexpr double kFormulaSize = 14;
inline constexpr double kFractionScale = 0.88;
inline constexpr double kScriptScale = 0.72;
inline constexpr double kScriptLift = 0.75;
inline constexpr double kFractionSide = 3;
inline constexpr double kFractionBar = 1;

// ---- Pictures ----
inline constexpr double kPictureMaxHeight = 360;
inline constexpr int kPictureMaxSide = 1500;
inline constexpr int kEmbeddedPictureMaxChars = 12000000;
/// The decoder's allocation limit, in megabytes: well above a 1500-pixel picture, far below
/// what a forged header could ask for.
inline constexpr int kDecodeAllocationMb = 256;

/// Deepest element nesting a body may have; deeper bodies are refused before any recursion.
inline constexpr int kMaxNesting = 256;

}  // namespace article_metrics
