/*
 * Draws photo and text layers in a fixed square of canvas units, turns that drawing into PNG bytes
 * and decodes the pictures that go in. paintSticker walks the list in order, so later layers cover
 * earlier ones, and gets the place of a layer from stickerPhotoBox or stickerTextBox, which centre
 * it on its position. Decoding and export each come as a blocking function and a coroutine that
 * runs it on a worker thread.
 */
#include "features/stickers/sticker_layers.h"

#include "features/stickers/sticker_fonts.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

quint32 clampChannel(double v) { return quint32(std::clamp(std::lround(v), 0L, 255L)); }

// One ARGB32 pixel from its channels (alpha in the top byte).
QRgb packPixel(quint32 r, quint32 g, quint32 b, quint32 a) { return (a << 24) | (r << 16) | (g << 8) | b; }

QFont stickerTextFont(const StickerLayer &layer) {
    QFont font(stickerFontFamily(layer.font));
    font.setPixelSize(std::max(1, int(std::lround(layer.size))));
    font.setWeight(QFont::Bold);
    font.setKerning(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Measuring and drawing have to use the same flags, or the text would wrap differently from the
// box computed for it.
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

const QImage &StickerLayer::filtered() const {
    static const QImage none;
    if (!image) return none;
    // The cacheKey of a QImage changes when its pixels do, so a replaced or edited picture is
    // noticed without comparing pixels.
    if (_filtered.isNull() || _filteredKey != image->cacheKey() || _filteredTone != tone || _filteredInvert != invert ||
        _filteredOpacity != opacity) {
        _filtered = filterStickerPhoto(*image, tone, invert, opacity);
        _filteredKey = image->cacheKey();
        _filteredTone = tone;
        _filteredInvert = invert;
        _filteredOpacity = opacity;
    }
    return _filtered;
}

QImage filterStickerPhoto(const QImage &source, double tone, bool invert, double opacity) {
    // Straight alpha is needed here: premultiplied colours are already scaled by alpha, and the
    // offsets below would come out too strong where the photo is translucent. Writing through
    // scanLine detaches the copy, so the source keeps its pixels.
    QImage in = source.convertToFormat(QImage::Format_ARGB32);
    const double f = invert ? -1 : 1;
    const double b = invert ? 255 : 0;
    const double shift = 64 * tone;
    const double alpha = std::clamp(opacity, 0.0, 1.0);
    for (int y = 0; y < in.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(in.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const QRgb px = line[x];
            // With tone 0.5 the shift is 32: a grey of 100 becomes red 132, green 100, blue 68.
            // Inverted, it becomes 187, 155, 123.
            line[x] = packPixel(clampChannel(f * qRed(px) + b + shift), clampChannel(f * qGreen(px) + b),
                                clampChannel(f * qBlue(px) + b - shift), clampChannel(alpha * qAlpha(px)));
        }
    }
    return in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString stickerFontFamily(const QString &key) { return sticker_fonts::familyFor(key); }

QRectF stickerTextBox(const StickerLayer &layer) {
    const QFontMetricsF fm(stickerTextFont(layer));
    // The width makes the text wrap at the canvas edge, while the height of 1e6 leaves room for
    // many lines. A long word that cannot wrap may be laid out wider, so the width is capped
    // below.
    const QRectF laid = fm.boundingRect(QRectF(0, 0, sticker_layers::kCanvas, 1e6), kTextFlags, layer.text);
    const double w = std::min(sticker_layers::kCanvas, laid.width());
    const double h = laid.height();
    return {layer.position.x() - w / 2, layer.position.y() - h / 2, w, h};
}

QRectF stickerPhotoBox(const StickerLayer &layer) {
    if (!layer.image || layer.image->isNull()) return {};
    // The longer side becomes layer.size: a 400 x 200 picture at size 256 has s = 0.64 and is
    // drawn 256 x 128.
    const double s = layer.size / std::max(layer.image->width(), layer.image->height());
    const double w = layer.image->width() * s, h = layer.image->height() * s;
    return {layer.position.x() - w / 2, layer.position.y() - h / 2, w, h};
}

void paintSticker(QPainter &painter, const QList<StickerLayer> &layers) {
    painter.save();
    painter.setClipRect(QRectF(0, 0, sticker_layers::kCanvas, sticker_layers::kCanvas), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const StickerLayer &layer : layers) {
        if (layer.isPhoto()) {
            if (layer.image->isNull()) continue;
            painter.drawImage(stickerPhotoBox(layer), layer.filtered());
            continue;
        }
        QColor ink = layer.color;
        ink.setAlphaF(float(std::clamp(layer.opacity, 0.0, 1.0)));
        painter.setFont(stickerTextFont(layer));
        painter.setPen(ink);
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(stickerTextBox(layer), kTextFlags, layer.text);
    }
    painter.restore();
}

std::optional<QByteArray> exportStickerNow(const QList<StickerLayer> &layers) {
    const int side = int(sticker_layers::kCanvas);
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is saved.
        QPainter painter(&canvas);
        paintSticker(painter, layers);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> exportSticker(QList<StickerLayer> layers) {
    std::optional<QByteArray> bytes = co_await QtConcurrent::run(&exportStickerNow, std::move(layers));
    co_return bytes;
}

std::optional<QImage> decodeStickerPhotoNow(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(sticker_layers::kDecodeLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    // Photos are shrunk but not enlarged: 4000 x 3000 gives s = 0.128 and a target of 512 x 384. A
    // 10000 x 5 strip would round to a height of 0, hence the floor of 1.
    const double s = std::min(1.0, double(sticker_layers::kMaxPhotoSide) / std::max(size.width(), size.height()));
    const QSize target(std::max(1, int(std::lround(size.width() * s))),
                       std::max(1, int(std::lround(size.height() * s))));
    if (target != size) reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> decodeStickerPhoto(QByteArray bytes) {
    std::optional<QImage> image = co_await QtConcurrent::run(&decodeStickerPhotoNow, std::move(bytes));
    co_return image;
}

void dragStickerLayer(StickerLayer &layer, QPointF pointerDelta, double side) {
    if (side <= 0) return;
    // On a preview 256 pixels wide, one pixel is 2 canvas units. The clamp holds the layer's
    // centre, so its edges may still hang over the canvas.
    const QPointF moved = layer.position + pointerDelta * (sticker_layers::kCanvas / side);
    layer.position = QPointF(std::clamp(moved.x(), 0.0, sticker_layers::kCanvas),
                             std::clamp(moved.y(), 0.0, sticker_layers::kCanvas));
}
