#pragma once
// Boxes of the views that the bubble places but other topics build: the attachments view, the
// round and voice tiles, polls, link and equaliser cards, the favourite star, member tag badges,
// and the people sheet. Each has its final name and its own size; the bubble lays them out and
// paints their boxes.

#include "models/message.h"
#include "models/sticker.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

class AppState;
class QPainter;
class QWidget;
struct ThemeTokens;

/// Whether a media file belongs in the album: a video, or a photo that can be drawn.
bool mosaicTile(const MediaFile &file);
bool attachmentShowsAsPhoto(const MediaFile &file);

class AttachmentsView {
public:
    /// The width the album of `media` is drawn at, at most `maxWidth`.
    static double blockWidth(const QList<MediaFile> &media, double maxWidth);
    /// The box of the view for `media` at `maxWidth`.
    static QSizeF boxSize(const QList<MediaFile> &media, double maxWidth);
    /// The picture address of each album tile in order: a photo's address, a video's poster, or
    /// an empty string for a tile without one.
    static QStringList pictureUrls(const QList<MediaFile> &media);
    /// Paints the album (each tile's picture from `pictures`, aligned with pictureUrls, filled
    /// and cropped; a placeholder while it is null) above a row per other file.
    static void paintBox(QPainter &p, const QRectF &box, const QList<MediaFile> &media, double radius,
                         const ThemeTokens &t, bool failed, const QList<QImage> &pictures = {});
    /// The tile rectangles of an album of `count` tiles filling `area`.
    static QList<QRectF> mosaicRects(int count, const QRectF &area);
};

namespace standin {
/// The boxes of the tiles and cards; each painted as a quiet placeholder of its size.
QSizeF circleTile();
QSizeF voiceTile();
QSizeF pollBubble();
QSizeF linkPreviewCard(double width);
QSizeF eqShareCard();
QSizeF transcribeDots();
void paintBox(QPainter &p, const QRectF &box, double radius, const ThemeTokens &t, const QString &label);
}  // namespace standin

/// Opens the sticker pack sheet of `stickerId` (recorded in `standInCalls` until it lands).
void showStickerPackSheet(AppState &state, const QString &stickerId);
/// Opens who reacted with `emoji` to message `messageId` (recorded until it lands).
void showMessagePeople(AppState &state, const QString &messageId, const QString &emoji);
