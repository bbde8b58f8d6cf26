#pragma once
// AttachmentsView: the media and files of one message as a block of the painted row (no widget
// per tile): the album of photos and videos, an audio tile or a file row for every other file,
// and the upload overlay over each while the message is sent. A pure layout step (boxes, tile
// rectangles, rows, overlay geometry, hit elements) and a paint step that reads what changes
// without a layout (upload progress, pictures, video frames, the playing clip) at paint time.
// MediaSelectionOutline frames a selected album; AttachmentsViewWidget hosts the same layout
// and paint for the send preview and the attachment menu.

#include "features/chat/bubble/album_layout.h"
#include "models/message_media.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
struct ThemeTokens;

/// What an audio tile shows of its file besides the file itself: the tags once read, and
/// whether it is the playing clip.
struct AudioTileState {
    bool tagsKnown = false;
    std::optional<QString> title;
    std::optional<QString> artist;
    QByteArray cover;
    bool current = false;
    bool playing = false;
    // While the text column's size animates: the width it shows now (none: its own width).
    std::optional<double> column;
    bool operator==(const AudioTileState &) const = default;
};

/// What a tap on a part of the view does.
enum class AttachmentHitKind {
    open,     // an album tile: the media viewer at that file
    cancel,   // the upload's cross (only while the overall progress is below 1)
    retry,    // the failed upload's arrow
    fileRow,  // a file row: viewer, "still uploading" or the document page
    audio,    // an audio tile: toggle or play
    cover,    // an audio tile's cover (long press: the cover viewer)
};

struct AttachmentHit {
    QRectF rect;
    AttachmentHitKind kind = AttachmentHitKind::open;
    int index = -1;  // the file's position in `media`; -1 for the album's overlay
};

/// One album tile.
struct AttachmentTile {
    int index = -1;  // position in `media`
    QRectF rect;     // in the view's coordinates
    bool video = false;
    QString picture;  // the key its picture is found under: an address, "file:" + path, "mem:" + digest
};

/// One row below the album: a file row or an audio tile.
struct AttachmentRow {
    int index = -1;
    QRectF rect;
    bool audio = false;
    QString badge;       // file row: the extension or "ФАЙЛ"
    QString title;       // the name, or the tags' title
    QStringList detail;  // the detail items, joined with " · " (an audio tile puts the time first)
    double column = 0;   // the text column's width: its texts are laid out and cut at it
    double shown = 0;    // the width the column takes now: `column`, or a step while it animates
    QByteArray cover;    // audio: the tags' cover picture
    bool current = false, playing = false;
};

/// The laid-out view at one width.
struct AttachmentsLayout {
    QSizeF size;
    QRectF album;  // empty without album items
    double radius = 13;
    bool out = false, selected = false, uploading = false, failed = false, canCancel = false;
    qint64 albumBytes = 0;  // the upload pill's total over the album: the sizes of all media
    QList<MediaFile> media;
    QList<AttachmentTile> tiles;
    QList<AttachmentRow> rows;
    QList<AttachmentHit> hits;                            // in priority order: overlays first
    QStringList pictures;                                 // the addresses the tiles show (photos and posters)
    QList<std::pair<QString, QByteArray>> localPictures;  // "mem:" keys with their bytes

    /// The tile of media `index`, or null.
    const AttachmentTile *tileOf(int index) const;
};

/// How a video tile looks right now.
struct VideoTilePaint {
    bool ready = false;  // the video reported its width: its frames cover the poster
    QImage frame;        // the newest frame (ready only)
    QString label;       // the pill's text; empty hides it unless ready
};

/// What the paint step reads at paint time.
struct AttachmentsPaint {
    const ThemeTokens *tokens = nullptr;
    double progress = 0;                                // the message's overall upload progress
    QList<double> fileProgress;                         // per file, by position in `media`
    std::function<QImage(const QString &key)> picture;  // null image while it loads
    std::function<bool(const QString &key)> pictureFailed;
    std::function<std::optional<VideoTilePaint>(int index)> video;  // none: poster and badge
    std::function<QString(int index)> audioTime;                    // "0:12 / 3:04" for the playing file
};

class AttachmentsView {
public:
    // The view's fields, given by the caller.
    QList<MediaFile> media;
    bool out = false;
    bool uploading = false;
    bool failed = false;
    bool hasMessage = false;  // a message is given (audio tiles, per-file progress)
    bool canCancel = false;   // an onCancel action is given
    bool canRetry = false;
    double maxWidth = 260;
    bool selected = false;
    double radius = 13;
    QList<AudioTileState> audio;  // by position in `media`; missing entries count as unknown

    /// The width the album of `media` is drawn at: `maxWidth`, or narrower when the album
    /// would be taller than 420.
    static double blockWidth(const QList<MediaFile> &media, double maxWidth);
    /// One size per file: its width and height; a video without them counts as 16 × 9 and
    /// anything else as 1 × 1.
    static QList<AlbumSize> _albumSizes(const QList<MediaFile> &files);
    /// "0 Б" … "1023 Б", "1 КБ" … "1024 КБ", then "1.0 МБ" with one decimal.
    static QString _fmtUpBytes(qint64 bytes);
    /// Whether a row shows as an audio tile (a message, no upload running or failed, an audio type).
    bool audioRow(const MediaFile &file) const;

    AttachmentsLayout layout() const;
    static void paint(QPainter &p, QPointF origin, const AttachmentsLayout &layout, const AttachmentsPaint &paint);
};

/// The upload overlay's texts: "25%" and the pill "768 КБ / 3.0 МБ" (empty when the total is 0).
struct UploadOverlayText {
    QString percent;
    QString pill;
};
UploadOverlayText uploadOverlayText(double progress, qint64 totalBytes);

/// The selection frame of selected media: an outer border and a thin contrasting inner line.
struct MediaSelectionOutline {
    QColor color;
    double radius = 13;
    double width = 3;
    void paint(QPainter &p, const QRectF &box) const;
};

/// The upload ring: a faint track and a white arc from the top, clockwise by `progress`.
void paintUploadRing(QPainter &p, const QRectF &box, double progress);

/// The same view as a widget (the send preview, the attachment menu): no actions, pictures from
/// the files' bytes, local paths or the window's media path.
class AttachmentsViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentsViewWidget(AttachmentsView view, QWidget *parent = nullptr);
    void setView(AttachmentsView view);
    QSize sizeHint() const override;
    const AttachmentsLayout &currentLayout() const { return _layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();
    AttachmentsView _view;
    AttachmentsLayout _layout;
    QHash<QString, QImage> _images;
    QSet<QString> _failed;
    QSet<QString> _loading;  // asked for and not landed yet: a new view does not ask again
};
