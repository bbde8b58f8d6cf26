// AttachmentsView: the pure layout of a message's album and file rows, and the paint step that
// draws them with what changes at paint time (upload progress, pictures, frames, the playing
// clip). The upload overlay (_withRing), the ring (_RingPainter), the play badge and the
// selection outline are drawn here too.

#include "features/chat/bubble/attachments_view.h"

#include "features/chat/bubble/attachments_metrics.h"
#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/bubble/message_bubble.h"
#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QFont &font(double size, int weight) {
    // The view's few fonts, made once: the layout measures with them for every row in view.
    static QHash<quint64, QFont> fonts;
    // The size in 64ths of a pixel sits above the 16 bits that hold the weight, so 13.5 at weight
    // 600 gives 864 in the upper part. Sizes that round to the same 64th share one font.
    const quint64 key = (quint64(std::lround(size * 64)) << 16) | quint64(weight);
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.insert(key, ts(QColor(), {.size = size, .weight = weight}).font());
    // The reference points into the hash, and inserting a new size or weight may move the entries.
    // Use it before asking for another font, or copy it.
    return *it;
}
const QFont &titleFont() { return font(attach::kTitleSize, 600); }
const QFont &detailFont() { return font(attach::kDetailSize, 400); }

// Rounded up because the result becomes a row's column, and drawText elides against that column: a
// width cut down by a fraction could put an ellipsis on text that fits.
double widthOf(const QString &text, const QFont &f) { return std::ceil(QFontMetricsF(f).horizontalAdvance(text)); }

QString joined(const QStringList &items) { return items.join(QStringLiteral(" · ")); }

bool isAudioExt(const QString &ext) {
    // The comparison is case-sensitive, so the extension has to arrive in upper case.
    static const QStringList audio{"MP3", "M4A", "AAC", "FLAC", "OGG", "OPUS", "WAV", "WMA", "AIFF", "ALAC"};
    return audio.contains(ext);
}

QString memKey(const QByteArray &bytes) {
    // The key follows from the content, so equal bytes give an equal key in the next layout and
    // the widget finds the decoded picture again. The prefix is also what _load tests to choose
    // the local loader.
    return QStringLiteral("mem:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The overlay's hits over `box` (in priority order): the cross while uploading, the arrow after
// a failure.
void overlayHits(QList<AttachmentHit> &hits, const AttachmentsView &v, const QRectF &box, int index) {
    // An upload in progress wins over a failure, as it does in paintOverlay, so the hit belongs to
    // the overlay that is drawn.
    if (v.uploading) {
        if (v.canCancel)
            hits.append({QRectF(box.right() - attach::kCancelInset - attach::kCancel, box.top() + attach::kCancelInset,
                                attach::kCancel, attach::kCancel),
                         AttachmentHitKind::cancel, index});
    } else if (v.failed && v.canRetry) {
        // The retry area is larger than its icon but never larger than the box: an album 30 px
        // high gets an area 30 px high, not 44.
        const QSizeF hit(std::min(attach::kRetryHit, box.width()), std::min(attach::kRetryHit, box.height()));
        hits.append(
            {QRectF(box.center() - QPointF(hit.width() / 2, hit.height() / 2), hit), AttachmentHitKind::retry, index});
    }
}

}  // namespace

// ---- The rules ---------------------------------------------------------------------------------

QList<AlbumSize> AttachmentsView::_albumSizes(const QList<MediaFile> &files) {
    // Gives one size per file in the same order, even for files that state none. The layout relies
    // on this when it matches rectangles to files by position.
    QList<AlbumSize> sizes;
    sizes.reserve(files.size());
    for (const MediaFile &f : files) {
        // Both sides must be known, since a single one gives no shape. Otherwise a video counts as
        // 16:9 and everything else as a square.
        if (f.w >= 1 && f.h >= 1) sizes.append({f.w, f.h});
        else if (f.kind == QLatin1String("video")) sizes.append({16, 9});
        else sizes.append({1, 1});
    }
    return sizes;
}

double AttachmentsView::blockWidth(const QList<MediaFile> &media, double maxWidth) {
    // Accepts a message's whole media list or an already filtered one, because filtering twice
    // changes nothing. Without any mosaic tile the result is maxWidth.
    QList<MediaFile> items;
    for (const MediaFile &f : media)
        if (mosaicTile(f)) items.append(f);
    return albumBlockWidth(_albumSizes(items), maxWidth, attach::kAlbumCap);
}

QString AttachmentsView::_fmtUpBytes(qint64 bytes) {
    // Exactly 1 048 576 bytes already reads "1.0 МБ", while one byte less rounds to "1024 КБ".
    // Kilobytes have no decimals, so 1536 bytes read "2 КБ".
    if (bytes > 1'048'575) return QString::number(double(bytes) / 1'048'576.0, 'f', 1) + QStringLiteral(" МБ");
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" Б");
    return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" КБ");
}

bool AttachmentsView::audioRow(const MediaFile &file) const {
    // Until a message exists, and while its upload runs or has failed, a sound file is laid out as
    // a plain file row.
    if (!hasMessage || uploading || failed) return false;
    if (file.mime.value_or(QString()).startsWith(QLatin1String("audio/"))) return true;
    // Reached for a missing mime and also for one of another kind, so the extension alone is
    // enough to make an audio row.
    return isAudioExt(file.ext());
}

UploadOverlayText uploadOverlayText(double progress, qint64 totalBytes) {
    // std::clamp lets NaN through, and converting NaN to an integer below would be undefined, so a
    // value that is not finite counts as 0 first.
    const double p = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
    UploadOverlayText text;
    text.percent = QString::number(qint64(std::round(100 * p))) + QLatin1Char('%');
    // With no known total the pill stays empty and paintOverlay leaves it out. For 2 097 152 bytes
    // at 0.5 the texts are "50%" and "1.0 МБ / 2.0 МБ".
    if (totalBytes > 0)
        text.pill = AttachmentsView::_fmtUpBytes(qint64(std::round(double(totalBytes) * p))) + QStringLiteral(" / ") +
                    AttachmentsView::_fmtUpBytes(totalBytes);
    return text;
}

const AttachmentTile *AttachmentsLayout::tileOf(int index) const {
    // The index is a position in the message's media, not in tiles, because files drawn as rows
    // leave gaps between the tiles' indexes. The pointer is valid only while this layout's tiles
    // stay unchanged.
    for (const AttachmentTile &t : tiles)
        if (t.index == index) return &t;
    return nullptr;
}

// ---- The layout --------------------------------------------------------------------------------

AttachmentsLayout AttachmentsView::layout() const {
    // Works from top to bottom: the album first, then one row per remaining file, with y holding
    // the bottom edge so far and width the widest part. Whatever painting needs is copied into the
    // result, so paint does not go back to the view.
    AttachmentsLayout L;
    L.radius = radius;
    L.out = out;
    L.selected = selected;
    L.uploading = uploading;
    L.failed = failed;
    L.canCancel = canCancel;
    L.media = media;
    // Sums all files of the message, those drawn as rows included, and counts a negative size as
    // 0. It serves as the total for the album's overlay and for rows whose own size is unknown.
    for (const MediaFile &f : media) L.albumBytes += std::max<qint64>(0, f.size);

    QList<int> album, others;
    // Only the indexes are split, so tiles, rows and hits still name a file by its place in the
    // message after the album has moved to the top.
    for (int i = 0; i < media.size(); ++i) (mosaicTile(media[i]) ? album : others).append(i);

    QList<AttachmentHit> overlays, taps;
    double width = 0, y = 0;
    if (!album.isEmpty()) {
        QList<MediaFile> items;
        for (const int i : album) items.append(media[i]);
        // The mosaic is computed twice: once inside blockWidth to learn its height at the full
        // width, then at the width that came out. At maxWidth 400 and a height of 600 the width
        // becomes 400 × 420 / 600 = 280, which brings the height to roughly 420.
        const double bw = blockWidth(items, maxWidth);
        const QList<AlbumRect> rects = layoutAlbum(_albumSizes(items), bw);
        L.album = QRectF(0, 0, bw, albumHeight(rects));
        // The rectangles come in the order of the sizes, so k addresses the same file in rects,
        // items and album.
        for (qsizetype k = 0; k < rects.size(); ++k) {
            const MediaFile &f = items[k];
            AttachmentTile tile;
            tile.index = album[k];
            tile.rect = QRectF(rects[k].left, rects[k].top, rects[k].width, rects[k].height);
            tile.video = f.kind == QLatin1String("video");
            if (tile.video) {
                // Poster bytes held in memory win over the poster's address. They travel in
                // localPictures under the same key, where _load looks them up.
                if (f.posterBytes && !f.posterBytes->isEmpty()) {
                    tile.picture = memKey(*f.posterBytes);
                    L.localPictures.append({tile.picture, *f.posterBytes});
                } else {
                    tile.picture = f.poster.value_or(QString());
                }
            } else {
                tile.picture = ChatPhotoPreview::pictureKey(f);
                if (f.bytes && ChatPhotoPreview::sourceOf(f) == PhotoSource::bytes)
                    L.localPictures.append({tile.picture, *f.bytes});
            }
            // An empty key is not requested. The painters handle it themselves: a photo shows as
            // broken and a video gets the gradient.
            if (!tile.picture.isEmpty()) L.pictures.append(tile.picture);
            taps.append({tile.rect, AttachmentHitKind::open, tile.index});
            L.tiles.append(tile);
        }
        // The album has a single overlay for all its tiles, so its hits carry -1 instead of a
        // file's index.
        overlayHits(overlays, *this, L.album, -1);
        width = bw;
        y = L.album.bottom();
    }
    for (const int i : others) {
        const MediaFile &f = media[i];
        // The gap belongs between two blocks only: a first row with no album above it starts at y
        // = 0.
        if (y > 0 || !L.tiles.isEmpty()) y += attach::kGapBetween;
        AttachmentRow row;
        row.index = i;
        row.audio = audioRow(f);
        if (row.audio) {
            // The list of audio states may be shorter than the media; a file past its end gets a
            // default state.
            const AudioTileState state = i < audio.size() ? audio[i] : AudioTileState{};
            const bool tagTitle = state.title && !state.title->isEmpty();
            row.title = tagTitle ? *state.title : f.name;
            if (state.artist && !state.artist->isEmpty()) row.detail << *state.artist;
            // When a title tag takes the first line, the file name moves to the second and
            // replaces size and extension there.
            if (tagTitle) {
                row.detail << f.name;
            } else {
                if (!f.sizeLabel().isEmpty()) row.detail << f.sizeLabel();
                if (!f.ext().isEmpty()) row.detail << f.ext();
            }
            row.cover = state.cover;
            row.current = state.current;
            row.playing = state.playing;
        } else {
            const QString ext = f.ext();
            const QString urlExt = mediaExt(f.url.value_or(QString())).toUpper();
            // The extension of the file's name comes first, then the one in its address, and the
            // generic word last, so the badge has a text even for a name without an extension.
            row.badge = !ext.isEmpty() ? ext : !urlExt.isEmpty() ? urlExt : l10n::tr("ФАЙЛ");
            row.title = f.name;
            if (f.name.toLower().endsWith(QLatin1String(".article.pdf"))) row.detail << l10n::tr("Открыть статью");
            if (!f.sizeLabel().isEmpty()) row.detail << f.sizeLabel();
            if (!ext.isEmpty()) row.detail << ext;
        }
        // The playing file's line starts with its time; room for "00:00 / 00:00 · " is kept.
        QString detailText = joined(row.detail);
        // This prefix is only measured: row.detail stays without it, and paintAudioRow puts the
        // real time in its place. The column therefore keeps its width while the seconds advance.
        if (row.current) detailText = QStringLiteral("00:00 / 00:00 · ") + detailText;
        row.column =
            std::min(attach::kColumnMax, std::max(widthOf(row.title, titleFont()), widthOf(detailText, detailFont())));
        // An audio tile's column eases between its widths, anchored left: the box (and the
        // bubble around it) takes the step's width, the texts keep their own.
        row.shown = row.column;
        // Held at 0 so that a negative step cannot pull the row narrower than its badge and gap.
        // With a step of 90 the row is 44 + 11 + 90 = 145 wide, whatever its final column.
        if (row.audio && i < audio.size() && audio[i].column) row.shown = std::max(0.0, *audio[i].column);
        row.rect = QRectF(0, y, attach::kBadge + attach::kColumnGap + row.shown, attach::kBadge);
        overlayHits(overlays, *this, row.rect, i);
        if (row.audio) {
            // Listed before the whole row, which contains it. Placed after the row, the cover
            // would lose its taps in a lookup that takes the first match.
            if (!row.cover.isEmpty())
                taps.append(
                    {QRectF(row.rect.topLeft(), QSizeF(attach::kBadge, attach::kBadge)), AttachmentHitKind::cover, i});
            taps.append({row.rect, AttachmentHitKind::audio, i});
        } else {
            taps.append({row.rect, AttachmentHitKind::fileRow, i});
        }
        width = std::max(width, row.rect.width());
        y = row.rect.bottom();
        L.rows.append(row);
    }
    // The overlays lead for the same reason: the cross and the arrow lie on top of tiles and rows
    // whose own hits cover the same points.
    L.hits = overlays + taps;
    L.size = QSizeF(width, y);
    return L;
}

// ---- Painting ----------------------------------------------------------------------------------

namespace {

void fillRounded(QPainter &p, const QRectF &box, double radius, const QColor &color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, radius, radius);
}

void drawText(QPainter &p, const QRectF &box, const QString &text, const QFont &f, const QColor &color, int flags,
              double maxWidth = -1) {
    // A maxWidth of 0 or less turns eliding off and draws the whole text, which is what the
    // default does.
    p.setFont(f);
    p.setPen(color);
    const QString shown = maxWidth > 0 ? QFontMetricsF(f).elidedText(text, Qt::ElideRight, maxWidth) : text;
    p.drawText(box, flags, shown);
}

void drawPlayTriangle(QPainter &p, const QRectF &box) {
    // Through (0.40 w, 0.32 h), (0.40 w, 0.68 h) and (0.68 w, 0.50 h) of the box.
    const double w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(box.left() + 0.40 * w, box.top() + 0.32 * h);
    path.lineTo(box.left() + 0.40 * w, box.top() + 0.68 * h);
    path.lineTo(box.left() + 0.68 * w, box.top() + 0.50 * h);
    path.closeSubpath();
    p.fillPath(path, attach::kWhite);
}

// _PlayBadge: a dark circle with a white triangle.
void paintPlayBadge(QPainter &p, QPointF centre) {
    const QRectF box(centre - QPointF(attach::kPlayBadge / 2, attach::kPlayBadge / 2),
                     QSizeF(attach::kPlayBadge, attach::kPlayBadge));
    p.setPen(Qt::NoPen);
    p.setBrush(attach::kPlayBadgeFill);
    p.drawEllipse(box);
    drawPlayTriangle(p, box);
}

void paintMuted(QPainter &p, const QRectF &box) {
    // A speaker and a cross, in the pill's white.
    QPainterPath speaker;
    // The points below are given on a grid of 24 units, and s converts them to pixels: for an 11
    // px box one unit is about 0.46 px.
    const double s = box.width() / 24;
    const QPointF o = box.topLeft();
    speaker.moveTo(o + QPointF(11 * s, 5 * s));
    speaker.lineTo(o + QPointF(6 * s, 9 * s));
    speaker.lineTo(o + QPointF(2 * s, 9 * s));
    speaker.lineTo(o + QPointF(2 * s, 15 * s));
    speaker.lineTo(o + QPointF(6 * s, 15 * s));
    speaker.lineTo(o + QPointF(11 * s, 19 * s));
    speaker.closeSubpath();
    // The cross joins the same path as open lines after the speaker is closed, so one stroke
    // without a brush draws both.
    speaker.moveTo(o + QPointF(23 * s, 9 * s));
    speaker.lineTo(o + QPointF(17 * s, 15 * s));
    speaker.moveTo(o + QPointF(17 * s, 9 * s));
    speaker.lineTo(o + QPointF(23 * s, 15 * s));
    // The factors of the icon size cancel out, leaving two grid units: about 0.92 px in an 11 px
    // box.
    QPen pen(attach::kWhite, 2 * s * 24 / attach::kMutedIcon * attach::kMutedIcon / 24);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(speaker);
}

void paintCross(QPainter &p, const QRectF &box, double stroke) {
    QPen pen(attach::kWhite, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Each arm reaches 0.3 of the width from the centre, 4.2 px in a 14 px box, which leaves room
    // for the round caps.
    const double d = box.width() * 0.3;
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
    p.drawLine(c + QPointF(d, -d), c + QPointF(-d, d));
}

void paintRetry(QPainter &p, const QRectF &box) {
    // A circular arrow: most of a circle and a head at its end.
    QPen pen(attach::kWhite, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(3, 3, -3, -3);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
    // at 60° and sweeps 300°, so the opening lies at the upper right between 0° and 60°.
    p.drawArc(ring, 60 * 16, 300 * 16);
    const double r = ring.width() / 2;
    // The head sits at the 60° end of the arc. The sine is negated because y grows downwards: with
    // a radius of 9 the point is 4.5 right of the centre and about 7.8 above it.
    const QPointF end =
        ring.center() + QPointF(r * std::cos(std::numbers::pi / 3), -r * std::sin(std::numbers::pi / 3));
    p.drawLine(end, end + QPointF(-5, 0));
    p.drawLine(end, end + QPointF(0, 5));
}

void paintPause(QPainter &p, const QRectF &box) {
    QPen pen(attach::kWhite, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-3, -5), c + QPointF(-3, 5));
    p.drawLine(c + QPointF(3, -5), c + QPointF(3, 5));
}

// _withRing: the upload overlay over `box` for progress `value` and `total` bytes.
void paintOverlay(QPainter &p, const QRectF &box, const AttachmentsLayout &L, double value, double overall,
                  qint64 total) {
    if (L.uploading) {
        p.fillRect(box, attach::kOverlayCover);
        // Here value is the progress of this box, while overall is that of the whole upload. They
        // differ for rows that have a progress of their own.
        const UploadOverlayText text = uploadOverlayText(value, total);
        const QRectF ring(box.center() - QPointF(attach::kRing / 2, attach::kRing / 2),
                          QSizeF(attach::kRing, attach::kRing));
        paintUploadRing(p, ring, value);
        drawText(p, ring, text.percent, font(attach::kRingTextSize, 700), attach::kWhite, Qt::AlignCenter);
        if (!text.pill.isEmpty()) {
            const QFont &pf = font(attach::kPillTextSize, 600);
            const QFontMetricsF fm(pf);
            const QSizeF size(std::ceil(fm.horizontalAdvance(text.pill)) + 2 * attach::kPillPadX,
                              std::ceil(fm.height()) + 2 * attach::kPillPadY);
            const QRectF pill(box.center().x() - size.width() / 2, box.bottom() - attach::kPillBottom - size.height(),
                              size.width(), size.height());
            fillRounded(p, pill, attach::kPillRadius, attach::kOverlayPill);
            drawText(p, pill, text.pill, pf, attach::kWhite, Qt::AlignCenter);
        }
        // Tested against the whole upload, not this box: a file that has reached 100% keeps its
        // cross while others are still being sent.
        if (overall < 1) {
            const QRectF cancel(box.right() - attach::kCancelInset - attach::kCancel, box.top() + attach::kCancelInset,
                                attach::kCancel, attach::kCancel);
            p.setPen(Qt::NoPen);
            p.setBrush(attach::kOverlayPill);
            p.drawEllipse(cancel);
            paintCross(p,
                       QRectF(cancel.center() - QPointF(attach::kCancelCross / 2, attach::kCancelCross / 2),
                              QSizeF(attach::kCancelCross, attach::kCancelCross)),
                       2);
        }
    } else if (L.failed) {
        p.fillRect(box, attach::kOverlayCover);
        paintRetry(p, QRectF(box.center() - QPointF(attach::kRetryIcon / 2, attach::kRetryIcon / 2),
                             QSizeF(attach::kRetryIcon, attach::kRetryIcon)));
    }
}

void paintPoster(QPainter &p, const AttachmentTile &tile, const AttachmentsPaint &ap) {
    // The image is null without a key, without a picture source and while the poster is still
    // loading; all three fall through to the gradient.
    const QImage poster = !tile.picture.isEmpty() && ap.picture ? ap.picture(tile.picture) : QImage();
    if (!poster.isNull()) {
        ChatPhotoPreview::paintPicture(p, tile.rect, poster, PhotoFit::cover);
        return;
    }
    QLinearGradient g(tile.rect.topLeft(), tile.rect.bottomRight());
    g.setColorAt(0, attach::kPosterFrom);
    g.setColorAt(1, attach::kPosterTo);
    p.fillRect(tile.rect, g);
}

void paintVideoTile(QPainter &p, const AttachmentTile &tile, const MediaFile &file, const AttachmentsPaint &ap) {
    paintPoster(p, tile, ap);
    // Without a state for this tile, the poster carries the play badge and the duration stored
    // with the file.
    const std::optional<VideoTilePaint> state = ap.video ? ap.video(tile.index) : std::nullopt;
    const bool ready = state && state->ready;
    // The frame goes over the poster already painted, so a player that is ready but has no frame
    // yet does not leave the tile blank.
    if (ready && !state->frame.isNull()) ChatPhotoPreview::paintPicture(p, tile.rect, state->frame, PhotoFit::cover);
    if (!ready) paintPlayBadge(p, tile.rect.center());
    const QString label = state ? state->label : file.dur;
    // A ready player gets its pill even with an empty label, because the muted sign is drawn
    // inside it.
    if (label.isEmpty() && !ready) return;
    const QFont &lf = font(attach::kLabelTextSize, 600);
    const QFontMetricsF fm(lf);
    const double textW = std::ceil(fm.horizontalAdvance(label));
    // The icon takes 11 px and a gap of 4. With a text 30 px wide the pill measures 30 + 15 + 12 =
    // 57.
    const double iconW = ready ? 4 + attach::kMutedIcon : 0;
    const QRectF pill(tile.rect.left() + attach::kLabelInset, tile.rect.top() + attach::kLabelInset,
                      textW + iconW + 2 * attach::kLabelPadX, std::ceil(fm.height()) + 2 * attach::kLabelPadY);
    fillRounded(p, pill, attach::kLabelRadius, attach::kOverlayPill);
    drawText(p, QRectF(pill.left() + attach::kLabelPadX, pill.top(), textW, pill.height()), label, lf, attach::kWhite,
             Qt::AlignLeft | Qt::AlignVCenter);
    if (ready)
        paintMuted(p, QRectF(pill.left() + attach::kLabelPadX + textW + 4, pill.center().y() - attach::kMutedIcon / 2,
                             attach::kMutedIcon, attach::kMutedIcon));
}

void paintPhotoTile(QPainter &p, const AttachmentTile &tile, const AttachmentsPaint &ap, const ThemeTokens &t) {
    const QImage picture = !tile.picture.isEmpty() && ap.picture ? ap.picture(tile.picture) : QImage();
    if (!picture.isNull()) {
        ChatPhotoPreview::paintPicture(p, tile.rect, picture, PhotoFit::cover);
        return;
    }
    // Without a key nothing will ever load, so the broken sign appears at once. With a key the
    // plain fill stays until a failure is reported.
    const bool failed = tile.picture.isEmpty() || (ap.pictureFailed && ap.pictureFailed(tile.picture));
    if (failed) ChatPhotoPreview::paintBroken(p, tile.rect, t);
    else p.fillRect(tile.rect, t.cardBg);  // still loading
}

void paintFileRow(QPainter &p, const AttachmentRow &row, bool out, const ThemeTokens &t) {
    const QColor text = out ? attach::kWhite : t.text;
    const QColor faint = out ? attach::kOwnFaint : t.faint;
    const QRectF badge(row.rect.topLeft(), QSizeF(attach::kBadge, attach::kBadge));
    fillRounded(p, badge, attach::kBadgeRadius, out ? attach::kOwnBadge : t.accentSoft);
    drawText(p, badge.adjusted(2, 0, -2, 0), row.badge, font(attach::kBadgeTextSize, 800), text, Qt::AlignCenter,
             attach::kBadge - 4);
    const double x = badge.right() + attach::kColumnGap;
    const QFontMetricsF tm(titleFont()), dm(detailFont());
    // Centres both lines and the gap between them in the badge's height: with line heights of 17
    // and 14 the text starts (44 − 17 − 2 − 14) / 2 = 5.5 px below the row's top.
    const double top = row.rect.top() + (attach::kBadge - tm.height() - attach::kDetailGap - dm.height()) / 2;
    drawText(p, QRectF(x, top, row.column, tm.height()), row.title, titleFont(), text, Qt::AlignLeft | Qt::AlignTop,
             row.column);
    drawText(p, QRectF(x, top + tm.height() + attach::kDetailGap, row.column, dm.height()), joined(row.detail),
             detailFont(), faint, Qt::AlignLeft | Qt::AlignTop, row.column);
}

void paintAudioRow(QPainter &p, const AttachmentRow &row, bool out, const ThemeTokens &t, const AttachmentsPaint &ap) {
    const QColor text = out ? attach::kWhite : t.text;
    const QColor faint = out ? attach::kOwnFaint : t.faint;
    const QRectF cover(row.rect.topLeft(), QSizeF(attach::kBadge, attach::kBadge));
    QImage picture;
    // Asks for 88 px, twice the drawn side, which leaves enough pixels for a screen scale of 2.
    if (!row.cover.isEmpty()) picture = ChatPhotoPreview::decode(row.cover, int(attach::kBadge * 2));
    p.save();
    QPainterPath circle;
    circle.addEllipse(cover);
    p.setClipPath(circle);
    if (!picture.isNull()) {
        ChatPhotoPreview::paintPicture(p, cover, picture, PhotoFit::cover);
        p.fillRect(cover, attach::kCoverShade);
    } else {
        p.fillRect(cover, out ? attach::kOwnCover : t.accent);
    }
    // Ends the circular clip here, since the texts drawn further down lie outside the circle and
    // would vanish.
    p.restore();
    const QRectF sign(cover.center() - QPointF(8, 8), QSizeF(16, 16));
    if (row.playing) {
        paintPause(p, sign);
    } else {
        QPainterPath tri;
        // Shifted by 2 px, the corners lie 3 px left and 8 px right of the cover's middle, which
        // puts the triangle's centroid within 1 px of it.
        const QRectF b = sign.translated(2, 0);
        tri.moveTo(b.left() + 3, b.top() + 2);
        tri.lineTo(b.left() + 3, b.bottom() - 2);
        tri.lineTo(b.right() - 2, b.center().y());
        tri.closeSubpath();
        p.fillPath(tri, attach::kWhite);
    }
    const double x = cover.right() + attach::kColumnGap;
    const QFontMetricsF tm(titleFont()), dm(detailFont());
    const double top = row.rect.top() + (attach::kBadge - tm.height() - attach::kDetailGap - dm.height()) / 2;
    // While a column grows, its texts are already laid out at the new width: show only the step's.
    p.save();
    // Needed only while the column grows; when it shrinks, the texts already fit. Intersecting
    // keeps a clip the painter already has, and eliding against the final column keeps the
    // ellipsis in place during the steps.
    if (row.shown < row.column)
        p.setClipRect(QRectF(x, row.rect.top(), row.shown, row.rect.height()), Qt::IntersectClip);
    drawText(p, QRectF(x, top, row.column, tm.height()), row.title, titleFont(), text, Qt::AlignLeft | Qt::AlignTop,
             row.column);
    // A copy, so the time is added for this paint only and the layout's own detail list does not
    // grow.
    QStringList items = row.detail;
    if (row.current && ap.audioTime) items.prepend(ap.audioTime(row.index));
    drawText(p, QRectF(x, top + tm.height() + attach::kDetailGap, row.column, dm.height()), joined(items), detailFont(),
             faint, Qt::AlignLeft | Qt::AlignTop, row.column);
    p.restore();
}

}  // namespace

void paintUploadRing(QPainter &p, const QRectF &box, double progress) {
    const double v = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
    // Inset by 2 px so that the stroke, which spreads 1.5 px to each side, stays inside the box: a
    // ring of 54 has a radius of 25 and an outer edge at 26.5.
    const double r = box.width() / 2 - 2;
    const QRectF circle(box.center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(attach::kRingTrack, attach::kRingStroke));
    p.drawEllipse(circle);
    // The arc's span is in sixteenths of a degree: a progress of 0.25 gives −1440, a quarter turn.
    QPen arc(attach::kWhite, attach::kRingStroke);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // From the top, clockwise: Qt's angles run counter-clockwise from three o'clock.
    if (v > 0) p.drawArc(circle, 90 * 16, -int(std::round(v * 360 * 16)));
    p.restore();
}

void MediaSelectionOutline::paint(QPainter &p, const QRectF &box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    // A pen is centred on its path, so the path moves in by half the width. Without this the outer
    // half would fall outside the box and the album's clip would cut it off.
    const double half = width / 2;
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                      std::max(0.0, radius - half));
    // Weighs the channels by perceived brightness to pick an inner line that contrasts with the
    // outline: white gives 1 and gets the dark line, pure blue gives about 0.07 and gets the light
    // one.
    const double luminance = 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
    p.setPen(QPen(luminance > 0.4 ? attach::kOutlineDarkLine : attach::kOutlineLightLine, 1));
    // The extra half pixel makes the 1 px line touch the outline's inner edge: for a width of 3 it
    // covers the strip from 3 to 4 px.
    const QRectF inner = box.adjusted(width + 0.5, width + 0.5, -width - 0.5, -width - 0.5);
    const double innerRadius = std::max(0.0, radius - width);
    p.drawRoundedRect(inner, innerRadius, innerRadius);
    p.restore();
}

void AttachmentsView::paint(QPainter &p, QPointF origin, const AttachmentsLayout &L, const AttachmentsPaint &ap) {
    // Tokens are required and nothing is drawn without them. The other members of ap are optional,
    // as the helpers test each callback before calling it.
    if (!ap.tokens) return;
    const ThemeTokens &t = *ap.tokens;
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    const double overall = std::clamp(ap.progress, 0.0, 1.0);
    if (!L.tiles.isEmpty()) {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(L.album, L.radius, L.radius);
        // The tiles themselves have square corners; this clip rounds the album as a whole, its
        // overlay included.
        p.setClipPath(clip);
        for (const AttachmentTile &tile : L.tiles) {
            if (tile.video) paintVideoTile(p, tile, L.media[tile.index], ap);
            else paintPhotoTile(p, tile, ap, t);
        }
        // Drawn after the tiles, which would hide it, and before the overlay, whose dark cover
        // therefore dims the outline too.
        if (L.selected) MediaSelectionOutline{t.accent, L.radius, attach::kOutlineWidth}.paint(p, L.album);
        paintOverlay(p, L.album, L, overall, overall, L.albumBytes);
        p.restore();
    }
    for (const AttachmentRow &row : L.rows) {
        if (row.audio) paintAudioRow(p, row, L.out, t, ap);
        else paintFileRow(p, row, L.out, t);
        if (L.uploading || L.failed) {
            const MediaFile &f = L.media[row.index];
            // A file without a progress of its own shows that of the whole upload.
            const double value = row.index < ap.fileProgress.size() ? ap.fileProgress[row.index] : overall;
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(row.rect, attach::kBadgeRadius, attach::kBadgeRadius);
            p.setClipPath(clip);
            // Falls back to the message's total for a file of unknown size. If that is 0 as well,
            // the pill is left out.
            paintOverlay(p, row.rect, L, value, overall, f.size >= 1 ? f.size : L.albumBytes);
            p.restore();
        }
    }
    p.restore();
}

// ---- The widget --------------------------------------------------------------------------------

AttachmentsViewWidget::AttachmentsViewWidget(AttachmentsView view, QWidget *parent)
    : QWidget(parent) {
    setView(std::move(view));
}

void AttachmentsViewWidget::setView(AttachmentsView view) {
    // The order matters: the layout is made from the new view, _load reads the layout's picture
    // keys, and updateGeometry makes the parent ask for a sizeHint that comes from the layout.
    _view = std::move(view);
    _layout = _view.layout();
    _load();
    updateGeometry();
    update();
}

QSize AttachmentsViewWidget::sizeHint() const { return _layout.size.toSize(); }

void AttachmentsViewWidget::_load() {
    const int decodeWidth = int(std::round(_view.maxWidth * 2));
    // Pictures arrive later, possibly after the widget is gone; the callback checks this pointer
    // before it touches any member.
    QPointer<AttachmentsViewWidget> self(this);
    for (const QString &key : std::as_const(_layout.pictures)) {
        // Each key is in at most one of three states: loaded, failed or loading. setView clears
        // none of them, so a new view with the same pictures starts no second load, and a failed
        // key is not tried again.
        if (_images.contains(key) || _failed.contains(key) || _loading.contains(key)) continue;
        // Marked before the request starts, so that a callback that runs at once finds the key to
        // remove instead of leaving it marked as loading.
        _loading.insert(key);
        const auto done = [self, key](const QImage &image) {
            if (!self) return;
            self->_loading.remove(key);
            if (image.isNull()) self->_failed.insert(key);
            else self->_images.insert(key, image);
            self->update();
        };
        // Stays empty when the layout holds no bytes for this key.
        QByteArray bytes;
        for (const auto &[k, b] : std::as_const(_layout.localPictures))
            if (k == key) bytes = b;
        if (key.startsWith(QLatin1String("mem:")) || key.startsWith(QLatin1String("file:"))) {
            QCoro::connect(ChatPhotoPreview::loadLocal(key, bytes, decodeWidth), this, done);
            continue;
        }
        const MessageRowPictures pictures =
            MessageRowPictures::forWidget ? MessageRowPictures::forWidget(this) : MessageRowPictures{};
        if (pictures.photo) {
            pictures.photo(key, decodeWidth, this, done);
        } else {
            // With no loader the key fails at once, so a photo shows the broken sign instead of
            // waiting forever. No repaint is requested here because setView does that after _load.
            _loading.remove(key);
            _failed.insert(key);
        }
    }
}

void AttachmentsViewWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const AppState *state = AppState::of(this);
    if (!state) return;
    AttachmentsPaint ap;
    // Held until the end of the paint, because ap keeps only a raw pointer to the tokens.
    const std::shared_ptr<const ThemeTokens> tokens = state->tokens();
    ap.tokens = tokens.get();
    // Gives a null image for a key not loaded yet, which the tile painters take as the sign to
    // draw their placeholder.
    ap.picture = [this](const QString &key) { return _images.value(key); };
    ap.pictureFailed = [this](const QString &key) { return _failed.contains(key); };
    AttachmentsView::paint(p, QPointF(0, 0), _layout, ap);
}
