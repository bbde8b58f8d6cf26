#pragma once
// Sizes, radii and the fixed colours of the attachments view (album, file rows, audio tiles, the
// upload overlay) and of its video and photo tiles. Logical pixels and milliseconds.

#include <QColor>

namespace attach {

inline constexpr double kGapBetween = 6;  // between the album and each row below it
inline constexpr double kAlbumCap = 420;  // an album taller than this is drawn narrower
inline constexpr double kBadge = 44;      // file badge and audio cover
inline constexpr double kBadgeRadius = 12;
inline constexpr double kBadgeTextSize = 9.5;
inline constexpr double kColumnGap = 11;  // badge to the text column
inline constexpr double kColumnMax = 200;
inline constexpr double kTitleSize = 13.5;
inline constexpr double kDetailSize = 11.5;
inline constexpr double kDetailGap = 2;
inline constexpr double kRing = 54;
inline constexpr double kRingStroke = 3;
inline constexpr double kRingTextSize = 12.5;
inline constexpr double kPillTextSize = 10.5;
inline constexpr double kPillRadius = 9;
inline constexpr double kPillPadX = 8, kPillPadY = 3;
inline constexpr double kPillBottom = 8;
inline constexpr double kCancel = 26;
inline constexpr double kCancelInset = 6;
inline constexpr double kCancelCross = 14;
inline constexpr double kRetryIcon = 24;
inline constexpr double kRetryHit = 44;
inline constexpr double kOutlineWidth = 3;
inline constexpr double kBrokenGlyph = 22;
inline constexpr double kPlayBadge = 44;
inline constexpr double kLabelInset = 6;
inline constexpr double kLabelRadius = 9;
inline constexpr double kLabelPadX = 6, kLabelPadY = 2.5;
inline constexpr double kLabelTextSize = 11;
inline constexpr double kMutedIcon = 11;
inline constexpr int kPosterDecodeWidth = 520;
inline constexpr int kVideoStartDelayMs = 300;
// Inline videos of one list that own a player at once: the newest in view; the others keep
// their posters, so a history of videos never holds more than this many players.
inline constexpr int kInlineVideosPlaying = 3;
inline constexpr int kAudioColumnMs = 220;  // an audio tile's text column eases to a new width (out cubic)
// A local photo larger than this is not read (16 MiB).
inline constexpr qint64 kLocalPhotoMaxBytes = 16'777'216;

inline constexpr QColor kOverlayCover(0, 0, 0, 102);    // black at 40 %
inline constexpr QColor kOverlayPill(0, 0, 0, 153);     // black at 60 %
inline constexpr QColor kRingTrack(255, 255, 255, 89);  // white at 35 %
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kOwnBadge(255, 255, 255, 51);   // white at 20 %
inline constexpr QColor kOwnCover(255, 255, 255, 61);   // white at 24 %
inline constexpr QColor kOwnFaint(255, 255, 255, 179);  // white at 70 %
inline constexpr QColor kCoverShade(0, 0, 0, 77);       // black at 30 %
inline constexpr QColor kPlayBadgeFill(0, 0, 0, 89);    // black at 35 %
inline constexpr QColor kPosterFrom(0x2A, 0x25, 0x40);  // the poster-less video's gradient
inline constexpr QColor kPosterTo(0x1B, 0x17, 0x26);
inline constexpr QColor kOutlineDarkLine(0, 0, 0, 153);  // inner line of a light outline
inline constexpr QColor kOutlineLightLine(255, 255, 255, 179);

}  // namespace attach
