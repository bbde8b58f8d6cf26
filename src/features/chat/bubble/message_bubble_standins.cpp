// Stand-ins of the views the bubble places: boxes of their own sizes and the attachment kind
// rules the shape classes need.

#include "features/chat/bubble/message_bubble_standins.h"

#include "features/chat/bubble/message_bubble_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace {

const QStringList kPhotoExts{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif"};

QString extOf(const QString &text) {
    QString t = text.trimmed();
    t = t.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && slash < t.size() - 1) t = t.mid(slash + 1);
    const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == t.size() - 1) return {};
    return t.mid(dot + 1).toLower();
}

bool mimeLooksLikePhoto(const std::optional<QString> &mime) {
    const QString m = mime.value_or(QString()).toLower();
    return m.startsWith(QLatin1String("image/")) && !m.contains(QLatin1String("svg")) &&
           !m.contains(QLatin1String("tiff")) && !m.contains(QLatin1String("dng"));
}

}  // namespace

bool attachmentShowsAsPhoto(const MediaFile &f) {
    if (f.kind == QLatin1String("video") || f.kind == QLatin1String("file")) return false;
    if (f.kind == QLatin1String("photo") || f.isImage) return true;
    return mimeLooksLikePhoto(f.mime) || kPhotoExts.contains(extOf(f.name)) ||
           kPhotoExts.contains(extOf(f.url.value_or(QString())));
}

bool mosaicTile(const MediaFile &f) {
    if (f.kind == QLatin1String("video")) return true;
    const bool renderable = f.bytes || (f.url && !f.url->isEmpty()) || (f.path && !f.path->isEmpty());
    return attachmentShowsAsPhoto(f) && renderable;
}

double AttachmentsView::blockWidth(const QList<MediaFile> &, double maxWidth) { return maxWidth; }

QSizeF AttachmentsView::boxSize(const QList<MediaFile> &media, double maxWidth) {
    const double w = blockWidth(media, maxWidth);
    double h = 0;
    int files = 0;
    bool album = false;
    for (const MediaFile &f : media) {
        if (mosaicTile(f)) album = true;
        else ++files;
    }
    if (album) h += std::min(420.0, w * 0.75);
    h += files * 56.0;
    return {w, h};
}

QStringList AttachmentsView::pictureUrls(const QList<MediaFile> &media) {
    QStringList urls;
    for (const MediaFile &f : media) {
        if (!mosaicTile(f)) continue;
        if (f.kind == QLatin1String("video")) urls << f.poster.value_or(QString());
        else urls << f.url.value_or(QString());
    }
    return urls;
}

QList<QRectF> AttachmentsView::mosaicRects(int count, const QRectF &area) {
    constexpr double gap = 2;
    QList<QRectF> rects;
    if (count <= 0) return rects;
    if (count == 1) return {area};
    if (count == 3) {
        // One large tile at the start, two stacked beside it.
        const double w = (area.width() - gap) / 2;
        const double h = (area.height() - gap) / 2;
        return {QRectF(area.left(), area.top(), w, area.height()), QRectF(area.left() + w + gap, area.top(), w, h),
                QRectF(area.left() + w + gap, area.top() + h + gap, w, h)};
    }
    const int rows = (count + 1) / 2;
    const double h = (area.height() - gap * (rows - 1)) / rows;
    for (int i = 0; i < count; ++i) {
        const int row = i / 2;
        const bool alone = i == count - 1 && count % 2 == 1;  // the last of an odd count spans the row
        const double w = alone ? area.width() : (area.width() - gap) / 2;
        const double x = alone || i % 2 == 0 ? area.left() : area.left() + w + gap;
        rects << QRectF(x, area.top() + row * (h + gap), w, h);
    }
    return rects;
}

namespace {

// `image` filling `target`, cropped around its centre.
void drawCover(QPainter &p, const QRectF &target, const QImage &image) {
    const QSizeF src = image.size();
    const double scale = std::max(target.width() / src.width(), target.height() / src.height());
    const QSizeF take(target.width() / scale, target.height() / scale);
    const QRectF source(QPointF((src.width() - take.width()) / 2, (src.height() - take.height()) / 2), take);
    p.drawImage(target, image, source);
}

}  // namespace

void AttachmentsView::paintBox(QPainter &p, const QRectF &box, const QList<MediaFile> &media, double radius,
                               const ThemeTokens &t, bool failed, const QList<QImage> &pictures) {
    QList<MediaFile> tiles;
    QList<MediaFile> files;
    for (const MediaFile &f : media) (mosaicTile(f) ? tiles : files).append(f);
    const bool anyPicture = std::any_of(pictures.begin(), pictures.end(), [](const QImage &i) { return !i.isNull(); });
    if (!anyPicture) {
        QString label = media.size() == 1 ? media.first().name : QString::number(media.size()) + QStringLiteral(" ×");
        if (failed) label = QStringLiteral("⟳ ") + label;
        standin::paintBox(p, box, radius, t, label);
        return;
    }
    const double albumH = std::min(420.0, box.width() * 0.75);
    const QRectF album(box.topLeft(), QSizeF(box.width(), albumH));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    const QList<QRectF> rects = mosaicRects(int(tiles.size()), album);
    for (int i = 0; i < rects.size(); ++i) {
        const QImage picture = i < pictures.size() ? pictures[i] : QImage();
        if (picture.isNull()) {
            p.fillRect(rects[i], t.cardBg);
            continue;
        }
        drawCover(p, rects[i], picture);
        if (tiles[i].kind == QLatin1String("video")) {
            // A video's poster carries the play mark.
            const QPointF c = rects[i].center();
            p.setPen(Qt::NoPen);
            p.setBrush(bubble::kPillBg);
            p.drawEllipse(c, 20, 20);
            p.setBrush(bubble::kWhite);
            p.drawPolygon(QPolygonF{c + QPointF(-6, -9), c + QPointF(-6, 9), c + QPointF(9, 0)});
        }
    }
    p.restore();
    double y = album.bottom();
    for (const MediaFile &f : files) {
        standin::paintBox(p, QRectF(box.left(), y, box.width(), 56), 10, t, f.name);
        y += 56;
    }
    if (failed)
        standin::paintBox(p, QRectF(box.center() - QPointF(18, 18), QSizeF(36, 36)), 18, t, QStringLiteral("⟳"));
}

namespace standin {
QSizeF circleTile() { return {bubble::kCircleTile, bubble::kCircleTile}; }
QSizeF voiceTile() { return {bubble::kVoiceTileW, bubble::kVoiceTileH}; }
QSizeF pollBubble() { return {bubble::kPollW, bubble::kPollH}; }
QSizeF linkPreviewCard(double width) { return {width, bubble::kPreviewCardH}; }
QSizeF eqShareCard() { return {bubble::kEqCardW, bubble::kEqCardH}; }
QSizeF transcribeDots() { return {24, 10}; }

void paintBox(QPainter &p, const QRectF &box, double radius, const ThemeTokens &t, const QString &label) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (!label.isEmpty()) {
        p.setPen(t.dim);
        p.setFont(ts(t.dim, {.size = 11.5}).font());
        p.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignCenter,
                   p.fontMetrics().elidedText(label, Qt::ElideMiddle, int(box.width() - 16)));
    }
    p.restore();
}
}  // namespace standin

void showStickerPackSheet(AppState &state, const QString &stickerId) {
    state.standInCalls << QStringLiteral("showStickerPackSheet:") + stickerId;
}

void showMessagePeople(AppState &state, const QString &messageId, const QString &emoji) {
    state.standInCalls << QStringLiteral("showMessagePeople:") + messageId + QLatin1Char('|') + emoji;
}
