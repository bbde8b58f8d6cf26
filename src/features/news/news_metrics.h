#pragma once
// Sizes, colours and durations of the release notes and of the markdown bodies. The bodies and the
// news corner are drawn light on dark in every theme, so their colours are fixed here.

#include <QColor>

namespace newsm {

// Markdown bodies.
inline constexpr QColor kBodyText(255, 255, 255, 204);  // white at 0.8
inline constexpr QColor kHeading(255, 255, 255);
inline constexpr QColor kAccent(0xB9, 0xA6, 0xFF);       // links, code, the quote bar
inline constexpr QColor kMarker(255, 255, 255, 136);     // white at 0.533
inline constexpr QColor kQuoteText(255, 255, 255, 153);  // white at 0.6
inline constexpr QColor kRuleBase(255, 255, 255);
inline constexpr QColor kCodeBase(255, 255, 255);
inline constexpr double kBaseSize = 14;
inline constexpr double kCodeSize = 13;
inline constexpr double kCodeAlpha = 0.8;
inline constexpr double kBodyLineHeight = 1.7;
inline constexpr double kQuoteLineHeight = 1.6;
inline constexpr double kCodeLineHeight = 1.5;
inline constexpr double kH1Size = 22, kH2Size = 18, kH3Size = 16;
inline constexpr int kH1Weight = 800, kH2Weight = 700, kH3Weight = 700;
inline constexpr double kH1Above = 20, kH1Below = 8;
inline constexpr double kH2Above = 18, kH2Below = 6;
inline constexpr double kH3Above = 14, kH3Below = 4;
inline constexpr double kBlockBelow = 12;  // paragraphs, lists, quotes, code, images
inline constexpr double kRuleSpace = 16;
inline constexpr double kListMarkerWidth = 20;
inline constexpr double kListIndent = 8;
inline constexpr double kListRowBelow = 4;
inline constexpr double kQuoteBar = 3;
inline constexpr double kQuoteBarAlpha = 0.25;
inline constexpr double kQuoteGap = 12;
inline constexpr double kCodePadding = 14;
inline constexpr double kCodeRadius = 10;
inline constexpr double kImageRadius = 10;
inline constexpr int kBoldWeight = 700;

// The release-notes screen.
inline constexpr int kWideFrom = 720;
inline constexpr int kTimelineMaxWidth = 900;
inline constexpr int kMetaWidth = 150;
inline constexpr int kDotSize = 10;
inline constexpr int kDotColumn = 28;      // the gap between meta column and card that holds dot and line
inline constexpr int kCompactIndent = 24;  // compact: meta and card start past dot and line
inline constexpr int kEntryGap = 28;
inline constexpr int kCardRadius = 16;
inline constexpr int kCardPadding = 18;
inline constexpr int kCoverMaxPx = 1920;
inline constexpr double kFirstTitleWide = 26, kFirstTitleCompact = 22, kTitle = 18;
inline constexpr int kTitleWeight = 700;
inline constexpr double kCaptionSize = 12, kCaptionSpacing = 0.4;
inline constexpr int kCaptionWeight = 600;
inline constexpr double kLineSize = 14.5;
inline constexpr double kMetaSize = 13;
inline constexpr int kBulletDot = 5;
inline constexpr int kTimelinePadding = 24;
inline constexpr double kLineWidth = 1.5;

}  // namespace newsm
