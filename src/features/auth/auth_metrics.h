#pragma once
// Sizes, durations and the fixed light-on-dark colours of the sign-in screens' news corner, its
// markdown preview and body, and the small decorations (spinners, typed-hint cursor, underline).

#include <QColor>

namespace authm {

// Colours of the news corner (drawn on the dark sign-in background in every theme).
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kLavender(0xF4, 0xF1, 0xFF);
inline constexpr QColor kAccent(0xB9, 0xA6, 0xFF);
inline constexpr QColor kMenuFill(0x17, 0x11, 0x2A);     // very dark violet, opaque
inline constexpr QColor kArticleFill(0x14, 0x0F, 0x24);  // very dark violet; its alpha is animated
inline constexpr QColor kScrim(0, 0, 0);
inline constexpr QColor kUnderlineFrom(0x7C, 0x5C, 0xFF);
inline constexpr QColor kUnderlineTo(0x9B, 0x7D, 0xFF);
inline constexpr QColor kAuthBackdrop(0x0A, 0x07, 0x12);  // the gallery's stand-in for the sign-in background

// Markdown preview.
inline constexpr double kPreviewSize = 12.5;
inline constexpr double kPreviewLineHeight = 1.5;
inline constexpr double kPreviewAlpha = 0.53;
inline constexpr double kPreviewHeadingAlpha = 0.73;
inline constexpr double kPreviewCodeAlpha = 2.0 / 3.0;
inline constexpr int kPreviewLines = 4;
// Article body (list rows as plain text, fainter code box and rule than the release-notes body).
inline constexpr double kBodyListLineHeight = 1.6;
inline constexpr double kBodyCodeFillAlpha = 0.05;
inline constexpr double kBodyCodeBorderAlpha = 0.08;
inline constexpr double kBodyRuleAlpha = 0.10;

// Spinners.
inline constexpr double kSpinStroke = 2.4;
inline constexpr double kLoadingAlpha = 0.8;
inline constexpr double kMiniAlpha = 0.5;
inline constexpr int kLoadingBox = 32, kSmallBox = 22, kMiniBox = 16, kSpinnerBox = 22;

// Typed-hint cursor and the product name's underline.
inline constexpr int kCursorHalfMs = 600;
inline constexpr double kCursorSize = 15;
inline constexpr double kCursorAlpha = 0.5;
inline constexpr int kUnderlineHalfMs = 3000;
inline constexpr double kUnderlineStroke = 3.5;
inline constexpr double kUnderlineAmplitude = 3.5;
inline constexpr double kUnderlineGap = 4;
inline constexpr double kUnderlineMinShare = 0.15;
// The wave moves a few pixels a second: a frame every 50 ms shifts it about a pixel and a half.
// Each frame costs the window a wake-up and a round trip to the display server, which is most of
// what the screen at rest costs; whether a page covers the wave is read every fourth frame.
inline constexpr int kUnderlineFrameMs = 50;
inline constexpr int kUnderlineCoverCheckFrames = 4;
inline constexpr int kNameWeight = 800;

// News panel and cards.
inline constexpr int kHeaderButton = 32;
inline constexpr int kHeaderGap = 4;
inline constexpr int kPanelGap = 12;
inline constexpr int kCardGap = 12;
inline constexpr int kCardRadius = 16;
inline constexpr int kCardPadding = 14;
inline constexpr int kCardHoverMs = 180;
inline constexpr double kCardHoverFill = 0.05, kCardHoverBorder = 0.12;
inline constexpr double kCardTitleSize = 14, kCardDateSize = 11.5;
inline constexpr double kDimAlpha = 0.45;
// Icon button and text action.
inline constexpr int kIconBox = 32, kIconSize = 16, kIconRadius = 8, kIconHoverMs = 150;
inline constexpr double kIconHoverFill = 0.08, kIconRestAlpha = 0.5;
inline constexpr double kActionSize = 13, kActionRadius = 10, kActionFill = 0.06, kActionBorder = 0.14;
inline constexpr int kActionWeight = 600;
// Context menu.
inline constexpr int kMenuWidth = 220, kMenuRow = 44, kMenuPadding = 8, kMenuEdge = 4, kMenuRadius = 14;
inline constexpr int kMenuMs = 150, kMenuRowHoverMs = 100, kMenuRowRadius = 8;
inline constexpr double kMenuScaleFrom = 0.9;
inline constexpr double kMenuBorder = 0.10, kMenuRowHover = 0.07;
inline constexpr double kMenuIcon = 15, kMenuLabelSize = 13;
// Article view.
inline constexpr int kArticleOpenMs = 400, kArticleCloseMs = 350;
inline constexpr double kArticleWidthShare = 0.75, kArticleHeightShare = 0.85;
inline constexpr int kArticleMinWidth = 500, kArticleMaxWidth = 900;
inline constexpr double kArticleRadiusFrom = 16, kArticleRadiusTo = 20;
inline constexpr double kArticleScrim = 0.65;
inline constexpr double kArticleContentFrom = 0.3;
inline constexpr double kArticleFillFrom = 0.7, kArticleBorder = 0.12;
inline constexpr double kArticleTitleSize = 20, kArticleDateSize = 12;
inline constexpr int kArticlePadding = 24;

}  // namespace authm
