// The sticker editor: one drag step on a 300 px canvas with four photo layers (tone and
// inversion set) and one text layer, against drawing the same pre-filtered pictures and the
// text directly; and the PNG export against a plain QImage render of the same layers plus the
// PNG encode.

#include "src/features/stickers/sticker_editor.h"
#include "src/features/stickers/sticker_layers.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

namespace sticker_editor_bench {

namespace {

// Measures moving and repainting a set of sticker layers, and exporting them as PNG, each beside a
// version made of bare QPainter calls. layersForBench() makes the input of all the benchmarks;
// referenceOf() turns it into filtered images, boxes and one text, which paintReference() draws.
// Boxes live in a 512 x 512 space, which the drag pair scales down to the 300 px canvas and the
// export reference paints at full size.
constexpr double kSide = 300;

// Pixels depend on x, y and seed alone, so every run gets the same pictures. The mask wraps each
// channel: with seed 1, x = 100 gives red (300 + 40) & 255 = 84.
QImage photo(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgba((x * 3 + seed * 40) & 255, (y * 5 + seed * 20) & 255, (x + y + seed) & 255, 255));
    return image;
}

QList<StickerLayer> layersForBench() {
    QList<StickerLayer> layers;
    for (int i = 0; i < 4; ++i) {
        StickerLayer layer;
        layer.image = photo(512, 384, i);
        layer.size = i == 0 ? 512 : 240;
        layer.position = QPointF(140 + i * 70, 160 + i * 60);
        // Gives -0.45, -0.15, 0.15 and 0.45, so no photo has a tone of zero and each one needs its
        // filter.
        layer.tone = 0.3 * (i - 1.5);
        layer.invert = i % 2 == 1;
        layer.opacity = 0.9;
        layers.append(std::move(layer));
    }
    // The text has to stay last: the reference draws it after the photos, and its box indexes
    // match the layer indexes only while no text comes before a photo.
    StickerLayer text;
    text.text = QStringLiteral("Привет, мир!");
    text.size = 64;
    text.position = QPointF(256, 440);
    layers.append(std::move(text));
    // The result is dropped on purpose; calling it here keeps the filtering out of the first timed
    // step.
    for (const StickerLayer &layer : layers) (void)layer.filtered();  // the copies a drag draws from
    return layers;
}

// The reference: the same pictures already filtered, and the same text, drawn straight.
struct Reference {
    // Runs parallel to boxes: entry i of both comes from the same photo layer.
    QList<QImage> images;
    QList<QRectF> boxes;
    QFont font;
    QRectF textBox;
    QString text;
    QColor ink;
};

// Keeps room for a single text, so a second text layer would overwrite the first.
Reference referenceOf(const QList<StickerLayer> &layers) {
    Reference r;
    for (const StickerLayer &layer : layers) {
        if (layer.isPhoto()) {
            r.images << layer.filtered();
            r.boxes << stickerPhotoBox(layer);
        } else {
            r.font = QFont(stickerFontFamily(layer.font));
            r.font.setPixelSize(int(layer.size));
            r.font.setWeight(QFont::Bold);
            r.textBox = stickerTextBox(layer);
            r.text = layer.text;
            r.ink = layer.color;
        }
    }
    return r;
}

// Expects a painter in sticker units. The clip is in those units too, so under the drag's scale of
// 300 / 512 it falls on the canvas edge.
void paintReference(QPainter &p, const Reference &r) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(QRectF(0, 0, 512, 512));
    for (qsizetype i = 0; i < r.images.size(); ++i) p.drawImage(r.boxes[i], r.images[i]);
    p.setFont(r.font);
    p.setPen(r.ink);
    p.drawText(r.textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, r.text);
}

void BM_EditorDragStep(benchmark::State &state) {
    QList<StickerLayer> layers = layersForBench();
    const int px = int(kSide);
    QImage canvas(px, px, QImage::Format_ARGB32_Premultiplied);
    double dx = 1;
    for (auto _ : state) {
        dragStickerLayer(layers[2], QPointF(dx, 0.5), kSide);
        // Flipping the sign moves the layer right and then back, so it does not wander off
        // sideways.
        dx = -dx;
        QPainter p(&canvas);
        // Drawn before the scale because kSide is in canvas pixels; after it, a side of 300 would
        // shrink to about 176 px.
        sticker_editor::Preview::paintCheckerboard(p, kSide);
        p.scale(kSide / 512, kSide / 512);
        paintSticker(p, layers);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_EditorDragStep)->Unit(benchmark::kMicrosecond);

void BM_EditorDragReference(benchmark::State &state) {
    const QList<StickerLayer> layers = layersForBench();
    Reference r = referenceOf(layers);
    const int px = int(kSide);
    QImage canvas(px, px, QImage::Format_ARGB32_Premultiplied);
    double dx = 1;
    for (auto _ : state) {
        // Boxes are in sticker units, so the canvas step is converted: 1 px becomes 512 / 300,
        // about 1.71, and 0.5 px about 0.85. Index 2 is the photo that the editor's benchmark
        // drags.
        r.boxes[2].translate(dx * 512 / kSide, 0.5 * 512 / kSide);
        dx = -dx;
        QPainter p(&canvas);
        sticker_editor::Preview::paintCheckerboard(p, kSide);
        p.scale(kSide / 512, kSide / 512);
        paintReference(p, r);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_EditorDragReference)->Unit(benchmark::kMicrosecond);

void BM_ExportSticker(benchmark::State &state) {
    // Built once outside the loop, with filtered() already called on each layer, so that
    // preparation is not timed.
    const QList<StickerLayer> layers = layersForBench();
    for (auto _ : state) {
        std::optional<QByteArray> png = exportStickerNow(layers);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_ExportSticker)->Unit(benchmark::kMillisecond);

void BM_ExportReference(benchmark::State &state) {
    // The temporary list is gone after this line, which is fine because Reference holds its own
    // images, boxes and text.
    const Reference r = referenceOf(layersForBench());
    for (auto _ : state) {
        QImage canvas(512, 512, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill they would show between the layers
        // and change what the PNG encoder has to pack.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        paintReference(p, r);
        // Painting must be finished before save() reads the canvas.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        canvas.save(&buffer, "PNG");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ExportReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace sticker_editor_bench
