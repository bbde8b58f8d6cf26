// The photo crop: a drag frame over a 4000 x 3000 JPEG (a gesture step and the frame's paint)
// against a bare QPainter drawing the frame's own picture under the same transform; "Готово" on a
// 12 MP JPEG (decode, render and encode) against a decode, one drawImage into 512 x 512 under the
// same transform and a save at quality 88; and the GIF crop of N and 2N frames, whose ratio shows
// it grows linearly.

#include "src/features/profile/photo_crop.h"
#include "src/state/app_state.h"
#include "tests/support/gif_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace photo_crop_bench {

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

const QPointF kDragStart(140, 140);

// The dialog over a 4000 x 3000 JPEG, decoded, at zoom 2, in a drag that began at the centre.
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
        dialog->setScale(2, QPointF());
        dialog->gestureStart(kDragStart);
        canvas = QImage(dialog->frameView()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    /// The focal point of drag step `step`: 40 px back and forth.
    static QPointF focal(int step) { return {140.0 + (step % 40) - 20, 140}; }
    AppState state;
    std::unique_ptr<photocrop::PhotoCrop> dialog;
    QImage canvas;
};

DragFixture &drag() {
    // Never destroyed: its widgets would outlive the application, which ends first.
    static DragFixture *fixture = new DragFixture;
    return *fixture;
}

// One frame of a drag: the gesture step and the frame's paint.
void BM_CropDragFrame(benchmark::State &st) {
    DragFixture &f = drag();
    int step = 0;
    for (auto _ : st) {
        f.dialog->gestureUpdate(DragFixture::focal(step++), 1);
        f.dialog->frameView()->render(&f.canvas);
        benchmark::DoNotOptimize(f.canvas.bits());
    }
}
BENCHMARK(BM_CropDragFrame)->Unit(benchmark::kMillisecond);

// The same picture the frame holds, drawn by a bare painter under the transform the frame uses
// for the same drag steps.
void BM_CropDragFrameBaseline(benchmark::State &st) {
    DragFixture &f = drag();
    const QImage &picture = f.dialog->previewImage();
    photocrop::Geometry g = f.dialog->geometry();
    const QPointF centre(g.cropW() / 2, g.cropH() / 2);
    const double s = g.scale * g.coverScale() * (double(g.srcW) / picture.width());
    int step = 0;
    for (auto _ : st) {
        g.setScale(g.scale, DragFixture::focal(step++) - kDragStart);
        QPainter p(&f.canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(centre + g.offset);
        p.scale(s, s);
        p.translate(-picture.width() / 2.0, -picture.height() / 2.0);
        p.drawImage(QPointF(0, 0), picture);
        p.end();
        benchmark::DoNotOptimize(f.canvas.bits());
    }
}
BENCHMARK(BM_CropDragFrameBaseline)->Unit(benchmark::kMillisecond);

const QByteArray &twelveMegapixels() {
    static const QByteArray bytes = jpeg(4000, 3000);
    return bytes;
}

const photocrop::Geometry kDoneGeometry{
    .aspect = 1, .round = true, .srcW = 4000, .srcH = 3000, .scale = 1.3, .offset = {20, 0}};

// "Готово" on the avatar: decode, render under the frame's transform, encode the JPEG.
void BM_CropDoneAvatar(benchmark::State &st) {
    for (auto _ : st) benchmark::DoNotOptimize(photocrop::renderOutput(twelveMegapixels(), kDoneGeometry));
}
BENCHMARK(BM_CropDoneAvatar)->Unit(benchmark::kMillisecond);

// The least that work can be: a decode, one drawImage into 512 x 512 under the same transform,
// and a save at quality 88.
void BM_CropDoneBaseline(benchmark::State &st) {
    const photocrop::Geometry &g = kDoneGeometry;
    for (auto _ : st) {
        const QImage source = QImage::fromData(twelveMegapixels());
        QImage out(512, 512, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double k = 512 / g.cropW();
        const double e = std::max(g.cropW() / source.width(), g.cropH() / source.height());
        p.translate(256 + k * g.offset.x(), 256 + k * g.offset.y());
        p.scale(g.scale * e * k, g.scale * e * k);
        p.translate(-source.width() / 2.0, -source.height() / 2.0);
        p.drawImage(QPointF(0, 0), source);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        out.save(&buffer, "JPEG", 88);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_CropDoneBaseline)->Unit(benchmark::kMillisecond);

// An 800 x 400 GIF of `frames` partial frames, each cleared to the background after it is shown;
// the frames repeat every 8, so that 2N frames are the work of N frames done twice.
QByteArray gifOf(int frames) {
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 255)};
    QList<testing_support::GifFrameRecipe> recipe;
    for (int n = 0; n < frames; ++n) {
        const int i = n % 8;
        recipe.append({(i * 37) % 400, (i * 23) % 200, 400, 200, DISPOSE_BACKGROUND, 4, -1,
                       [i](int x, int y) { return 1 + (x / 16 + y / 16 + i) % 3; }});
    }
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

}  // namespace photo_crop_bench
