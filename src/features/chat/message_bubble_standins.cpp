// Stand-ins of the views the bubble places: boxes of their own sizes, the attachment kind rules
// the shape classes need, and the first frame of built-in Lottie stickers through rlottie.

#include "features/chat/message_bubble_standins.h"

#include "data/default_stickers.h"
#include "features/chat/message_bubble_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QCache>
#include <QPainter>

#include <rlottie.h>

#include <algorithm>

namespace {

// Entries are lower-case and have no dot, because extOf returns suffixes in that form and the
// lookup is case-sensitive.
const QStringList kPhotoExts{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif"};

// Finds the suffix of a file name or address. The query and fragment go first, then the folders,
// so that a dot in either is not taken for the suffix: "dir.v2/Pic.JPG?w=2" gives "jpg", while
// "dir.v2/readme" and a name ending in a dot give an empty string.
QString extOf(const QString &text) {
    QString t = text.trimmed();
    t = t.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && slash < t.size() - 1) t = t.mid(slash + 1);
    const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == t.size() - 1) return {};
    return t.mid(dot + 1).toLower();
}

// A missing MIME type becomes an empty string and so fails the prefix test.
bool mimeLooksLikePhoto(const std::optional<QString> &mime) {
    const QString m = mime.value_or(QString()).toLower();
    return m.startsWith(QLatin1String("image/")) && !m.contains(QLatin1String("svg")) &&
           !m.contains(QLatin1String("tiff")) && !m.contains(QLatin1String("dng"));
}

}  // namespace

// The declared kind outranks the other hints: a "file" named a.png is no photo. Only when neither
// the kind nor isImage settles it does one match among MIME type, name suffix and address suffix
// suffice.
bool attachmentShowsAsPhoto(const MediaFile &f) {
    if (f.kind == QLatin1String("video") || f.kind == QLatin1String("file")) return false;
    if (f.kind == QLatin1String("photo") || f.isImage) return true;
    return mimeLooksLikePhoto(f.mime) || kPhotoExts.contains(extOf(f.name)) ||
           kPhotoExts.contains(extOf(f.url.value_or(QString())));
}

// A video gets a tile even without a source, whereas a picture needs bytes, an address or a path
// to draw from.
bool mosaicTile(const MediaFile &f) {
    if (f.kind == QLatin1String("video")) return true;
    const bool renderable = f.bytes || (f.url && !f.url->isEmpty()) || (f.path && !f.path->isEmpty());
    return attachmentShowsAsPhoto(f) && renderable;
}

double AttachmentsView::blockWidth(const QList<MediaFile> &, double maxWidth) { return maxWidth; }

// Tiles share one block however many there are, and each remaining file adds a 56 px row. Two
// photos and one document at width 400 give 300 + 56 = 356; the block stops growing at width 560,
// where three quarters reach 420.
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

void AttachmentsView::paintBox(QPainter &p, const QRectF &box, const QList<MediaFile> &media, double radius,
                               const ThemeTokens &t, bool failed) {
    QString label = media.size() == 1 ? media.first().name : QString::number(media.size()) + QStringLiteral(" ×");
    if (failed) label = QStringLiteral("⟳ ") + label;
    standin::paintBox(p, box, radius, t, label);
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
    // The half-pixel inset keeps the 1 px outline inside the box.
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

// Renders frame 0 of a built-in Lottie sticker, or returns a null image when the id is unknown,
// the format differs or parsing fails. Those failures are not cached, so the next call tries
// again.
QImage stickerImage(const QString &builtinId, double size, double dpr) {
    static QCache<QString, QImage> cache(64);
    // Device pixels: 48 at a ratio of 1.5 gives 72. The clamp turns a zero or negative size into 1
    // and bounds the memory of one image.
    const int px = std::clamp(int(std::lround(size * dpr)), 1, 1024);
    const QString key = builtinId + QLatin1Char('@') + QString::number(px);
    if (QImage *hit = cache.object(key)) return *hit;
    (void)DefaultStickers::ensureLoaded();  // completes without suspending
    const std::optional<BuiltinSticker> sticker = DefaultStickers::byId(builtinId);
    if (!sticker || sticker->format != QLatin1String("lottie")) return {};
    const std::unique_ptr<rlottie::Animation> anim =
        rlottie::Animation::loadFromData(sticker->data.toStdString(), builtinId.toStdString(), "", false);
    if (!anim) return {};
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The surface only borrows the image's pixels, so the image must outlive renderSync. rlottie
    // writes premultiplied ARGB, which is why the image has that format.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(px), size_t(px),
                             size_t(image.bytesPerLine()));
    anim->renderSync(0, surface);
    image.setDevicePixelRatio(dpr);
    // The cache owns this heap copy and may evict it at any insert, so callers get an image by
    // value, never the cached pointer.
    cache.insert(key, new QImage(image));
    return image;
}

// Records the call in the state as text and opens nothing.
void showStickerPackSheet(AppState &state, const QString &stickerId) {
    state.standInCalls << QStringLiteral("showStickerPackSheet:") + stickerId;
}

void showMessagePeople(AppState &state, const QString &messageId, const QString &emoji) {
    state.standInCalls << QStringLiteral("showMessagePeople:") + messageId + QLatin1Char('|') + emoji;
}
