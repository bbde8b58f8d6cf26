// The photo crop: a drag frame over a 4000 x 3000 JPEG (a gesture step and the frame's paint)
// against a bare QPainter drawing the same picture under the same transform; "Готово" on a 12 MP
// JPEG (decode, render and encode) against a decode, one drawImage into 512 x 512 and a save at
// quality 88; and the GIF crop of N and 2N frames, whose ratio shows it grows linearly.

#include "src/features/profile/photo_crop.h"
#include "src/state/app_state.h"
#include "tests/support/gif_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

QByteArray jpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient fill(0, 0, w, h);
    fill.setColorAt(0, QColor(0xC2, 0x5B, 0x5B));
    fill.setColorAt(1, QColor(0x5C, 0x8C, 0xFF));
    p.fillRect(image.rect(), fill);
    p.setBrush(QColor(0xFF, 0xE0, 0x7A));
    for (int i = 0; i < 40; ++i) p.drawEllipse(QPointF((i * 97) % w, (i * 61) % h), w / 30.0, w / 30.0);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

// The dialog over a 4000 x 3000 JPEG, decoded, at zoom 2.
struct DragFixture {
    DragFixture() {
        state.settings.reduceMotion = true;
        dialog = std::make_unique<photocrop::PhotoCrop>(state, jpeg(4000, 3000), true, 1);
        dialog->resize(800, 700);
        dialog->show();
        QElapsedTimer clock;
        clock.start();
        while (dialog->geometry().srcW == 0 && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        dialog->setScale(2);
        dialog->gestureStart(QPointF(140, 140));
        canvas = QImage(280, 280, QImage::Format_ARGB32_Premultiplied);
    }
    AppState state;
    std::unique_ptr<photocrop::PhotoCrop> dialog;
    QImage canvas;
};

DragFixture &drag() {
    static DragFixture fixture;
    return fixture;
}

void BM_CropDragFrame(benchmark::State &st) {
    DragFixture &f = drag();
    int step = 0;
    for (auto _ : st) {
        f.dialog->gestureUpdate(QPointF(140 + (step++ % 40) - 20, 140), 1);
        f.dialog->frameView()->render(&f.canvas);
        benchmark::DoNotOptimize(f.canvas.bits());
    }
}
BENCHMARK(BM_CropDragFrame)->Unit(benchmark::kMillisecond);

void BM_CropDragFrameBaseline(benchmark::State &st) {
    // The same picture, already decoded to what the frame needs, under the same transform.
    const QImage source = QImage::fromData(jpeg(4000, 3000)).scaled(4000 * 0.0933 * 4, 3000 * 0.0933 * 4);
    const QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage canvas(280, 280, QImage::Format_ARGB32_Premultiplied);
    const double s = 2 * 280.0 / 3000 * (4000.0 / picture.width());
    int step = 0;
    for (auto _ : st) {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, 280, 280));
        p.setClipPath(clip);
        p.translate(140 + (step++ % 40) - 20, 140);
        p.scale(s, s);
        p.translate(-picture.width() / 2.0, -picture.height() / 2.0);
        p.drawImage(QPointF(0, 0), picture);
        p.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_CropDragFrameBaseline)->Unit(benchmark::kMillisecond);

const QByteArray &twelveMegapixels() {
    static const QByteArray bytes = jpeg(4000, 3000);
    return bytes;
}

void BM_CropDoneAvatar(benchmark::State &st) {
    photocrop::Geometry g{.aspect = 1, .round = true, .srcW = 4000, .srcH = 3000, .scale = 1.3, .offset = {20, 0}};
    for (auto _ : st) benchmark::DoNotOptimize(photocrop::renderOutput(twelveMegapixels(), g));
}
BENCHMARK(BM_CropDoneAvatar)->Unit(benchmark::kMillisecond);

void BM_CropDoneBaseline(benchmark::State &st) {
    for (auto _ : st) {
        const QImage source = QImage::fromData(twelveMegapixels());
        QImage out(512, 512, QImage::Format_RGB32);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 512, 512), source, QRectF(500, 0, 3000, 3000));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        out.save(&buffer, "JPEG", 88);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_CropDoneBaseline)->Unit(benchmark::kMillisecond);

QByteArray gifOf(int frames) {
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 255)};
    QList<testing_support::GifFrameRecipe> recipe;
    for (int i = 0; i < frames; ++i)
        recipe.append({(i * 37) % 400, (i * 23) % 200, 400, 200, DISPOSE_DO_NOT, 4, -1,
                       [i](int x, int y) { return 1 + (x / 16 + y / 16 + i) % 3; }});
    return testing_support::writeGif(800, 400, palette, recipe);
}

void BM_CropGif(benchmark::State &st) {
    const QByteArray bytes = gifOf(int(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(
            photocrop::cropGifFrames({.bytes = bytes, .x = 100, .y = 0, .width = 600, .height = 400}));
}
BENCHMARK(BM_CropGif)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
