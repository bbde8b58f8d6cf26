#pragma once
// Sizes, colours and durations of the tiles inside bubbles: voice notes, round video notes, the
// favourite star of a GIF and the equaliser card. Logical pixels and milliseconds.

#include <QColor>

namespace tiles {

// Voice note.
inline constexpr double kPlayButton = 42;
inline constexpr double kPlayIcon = 15;
inline constexpr double kPlayGap = 10;
inline constexpr double kBarStep = 5;
inline constexpr double kBarWidth = 3;
inline constexpr double kBarRadius = 1.5;
inline constexpr double kBarMinHeight = 4;
inline constexpr double kWaveHeight = 28;
inline constexpr double kTranscribeW = 30;
inline constexpr double kTranscribeH = 24;
inline constexpr double kTranscribeGap = 8;
inline constexpr double kTranscribeRadius = 8;
inline constexpr double kClockSize = 11.5;
inline constexpr double kVoiceTimeSize = 10.5;
inline constexpr double kVoiceChecks = 15;
inline constexpr double kClockGap = 3;
inline constexpr double kTranscriptMaxW = 320;
inline constexpr double kTranscriptGap = 8;
inline constexpr double kTranscriptPadTop = 6;
inline constexpr double kTranscriptSize = 13;
inline constexpr double kTranscriptErrorSize = 12.5;
inline constexpr QColor kTranscriptError(0xFF, 0x6B, 0x6B);
inline constexpr int kDotsMs = 1100;
inline constexpr int kCaretMs = 1800;  // 900 in, 900 out
inline constexpr int kSpinMs = 800;
inline constexpr int kTileClockMs = 39600;  // a common multiple of the three periods
inline constexpr double kDot = 6;
inline constexpr double kDotGap = 5;
inline constexpr double kDotsH = 16;

// Round video note.
inline constexpr double kCircleFrame = 190;
inline constexpr int kCircleStartMs = 80;
inline constexpr int kCirclePlayers = 4;
inline constexpr double kCircleVisible = 0.08;
inline constexpr double kCircleScrubSlop = 8;
inline constexpr double kCircleInset = 2.5;
inline constexpr double kCircleStroke = 3;
inline constexpr int kCircleSamples = 96;
inline constexpr double kCirclePlay = 52;
inline constexpr double kCircleSpinner = 54;
inline constexpr double kCircleSpinnerArc = 30;
inline constexpr int kCircleSpinMs = 850;
inline constexpr double kCirclePillRadius = 11;
inline constexpr QColor kCircleBack(0, 0, 0);
inline constexpr QColor kCirclePill(0, 0, 0, 140);        // black at 55 %
inline constexpr QColor kCirclePlayBg(0, 0, 0, 77);       // black at 30 %
inline constexpr QColor kCircleSpinBg(0, 0, 0, 102);      // black at 40 %
inline constexpr QColor kCircleLine(255, 255, 255, 230);  // white at 90 %

// Favourite star.
inline constexpr double kStarSize = 20;
inline constexpr double kStarButton = 32;
inline constexpr int kStarMs = 420;
inline constexpr QColor kStarBg(0x08, 0x05, 0x10, 107);  // at 42 %
inline constexpr QColor kStarOn(0xFF, 0xCB, 0x45);

// Equaliser card.
inline constexpr double kEqWidth = 240;
inline constexpr double kEqBarsH = 48;
inline constexpr double kEqButtonH = 30;
inline constexpr double kEqLabelSize = 8.5;

}  // namespace tiles
