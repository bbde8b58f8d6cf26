#pragma once
// The sticker editor's layers and their drawing, shared by the on-screen preview and the PNG
// export so that the saved file is what the preview shows: photo layers (a decoded picture with
// tone, inversion and opacity) and text layers (bold, wrapped at the canvas width), drawn in a
// 512 × 512 canvas space. A photo's colour filter is applied to a copy of its picture that is
// made again only when tone, inversion or opacity change, so a drag redraws from that copy.

#include "features/stickers/sticker_making_tokens.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace sticker_layers {
inline constexpr double kCanvas = 512;
/// Decoded photos are at most this long on their longer side.
inline constexpr int kMaxPhotoSide = 512;
/// The decoder's allocation limit, in MiB.
inline constexpr int kDecodeLimitMb = 64;
}  // namespace sticker_layers

struct StickerLayer {
    std::optional<QImage> image{};  // set: a photo layer; none: a text layer
    QString text{};
    QString font = QStringLiteral("Inter");  // "Inter", "ArticleSerif" or "ArticleMono"
    QColor color = sticker_making_tokens::kTextWhite;
    QPointF position{256, 256};  // centre, canvas units
    double size = 70;            // photo: the longer side; text: the font size (canvas units)
    double opacity = 1;
    double tone = 0;  // -1 cooler .. 1 warmer
    bool invert = false;

    bool isPhoto() const { return image.has_value(); }
    /// The photo with its colour filter applied (premultiplied), remade only when the picture,
    /// tone, inversion or opacity changed since the last call. Null for a text layer.
    const QImage &filtered() const;

private:
    mutable QImage _filtered;
    mutable qint64 _filteredKey = 0;
    mutable double _filteredTone = 0, _filteredOpacity = -1;
    mutable bool _filteredInvert = false;
};

/// The colour filter of a photo, per pixel on a 0..255 scale with clamping:
/// R' = f·R + b + 64·tone, G' = f·G + b, B' = f·B + b − 64·tone, A' = opacity·A, where
/// f = −1, b = 255 when inverted and f = 1, b = 0 otherwise. Premultiplied result.
QImage filterStickerPhoto(const QImage &source, double tone, bool invert, double opacity);

/// The font family a text layer's font key draws with: "Inter" itself, a loaded article font's
/// registered family, else the key.
QString stickerFontFamily(const QString &key);

/// Draws the layers in 512-unit canvas coordinates, clipped to the 512 × 512 square.
void paintSticker(QPainter &painter, const QList<StickerLayer> &layers);
/// Where a text layer's laid-out box sits (canvas units).
QRectF stickerTextBox(const StickerLayer &layer);
/// Where a photo layer's picture is drawn (canvas units).
QRectF stickerPhotoBox(const StickerLayer &layer);

/// The 512 × 512 rendering as PNG bytes on the calling thread; nothing when encoding fails.
std::optional<QByteArray> exportStickerNow(const QList<StickerLayer> &layers);
/// exportStickerNow on a worker.
QCoro::Task<std::optional<QByteArray>> exportSticker(QList<StickerLayer> layers);

/// Decodes a photo at a size that fits 512 × 512 without enlarging (first frame); nothing when
/// the bytes do not decode or exceed the allocation limit. Blocking.
std::optional<QImage> decodeStickerPhotoNow(const QByteArray &bytes);
/// decodeStickerPhotoNow on a worker.
QCoro::Task<std::optional<QImage>> decodeStickerPhoto(QByteArray bytes);

/// Moves a layer by a pointer movement on a preview of side `side`, each coordinate clamped to
/// the canvas.
void dragStickerLayer(StickerLayer &layer, QPointF pointerDelta, double side);
