// The send preview opened with photos of 12 megapixels held in memory, until its first full
// paint with every picture decoded, against decoding the same pictures at their tile sizes with
// QImageReader::setScaledSize and painting them into the same rectangles; ten photos and five,
// for the growth.

#include "features/chat/bubble/attachments_view.h"
#include "features/chat/media_preview_modal.h"
#include "state/app_state.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

// A 4000 x 3000 JPEG with enough detail that decoding costs what a camera photo costs.
QByteArray photoBytes(int seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 400; ++i) {
        p.setPen(QColor::fromHsv((seed * 13 + i * 7) % 360, 150, 200));
        p.drawLine((i * 97) % 4000, (i * 53) % 3000, (i * 191) % 4000, (i * 31) % 3000);
    }
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

const QList<QByteArray> &photos() {
    static const QList<QByteArray> list = [] {
        QList<QByteArray> out;
        for (int i = 0; i < 10; ++i) out.append(photoBytes(i));
        return out;
    }();
    return list;
}

QList<MediaFile> files(int count) {
    QList<MediaFile> out;
    for (int i = 0; i < count; ++i)
        out.append(MediaFile{.name = QString("photo_%1.jpg").arg(i),
                             .size = photos()[i].size(),
                             .isImage = true,
                             .mime = "image/jpeg",
                             .bytes = photos()[i],
                             .kind = "photo"});
    return out;
}

// Runs the event loop until every decode has landed.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
}

void BM_OpenPreview(benchmark::State &run) {
    const int count = int(run.range(0));
    QWidget host;
    host.resize(900, 1400);
    auto *state = new AppState(&host);
    state->settings.reduceMotion = true;
    const QList<MediaFile> picked = files(count);
    host.show();
    // One opening outside the timing, so that fonts, icons and styles are loaded before it.
    {
        state->openMediaPreview(picked, false);
        MediaPreviewModal warm(*state, &host);
        warm.setGeometry(host.rect());
        warm.show();
        settle();
        state->cancelPreview();
    }
    for (auto _ : run) {
        state->openMediaPreview(picked, false);
        auto *modal = new MediaPreviewModal(*state, &host);
        modal->setGeometry(host.rect());
        modal->show();
        settle();
        QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);
        modal->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        run.PauseTiming();
        delete modal;
        state->cancelPreview();
        run.ResumeTiming();
    }
}
// Real time: the pictures decode on workers while the window waits.
BENCHMARK(BM_OpenPreview)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaledDecodeAndPaint(benchmark::State &run) {
    const int count = int(run.range(0));
    AttachmentsView view;
    view.media = files(count);
    view.maxWidth = 260;
    const AttachmentsLayout layout = view.layout();
    QList<QRectF> boxes;
    for (const auto &tile : layout.tiles) boxes.append(tile.rect);
    for (auto _ : run) {
        QImage frame(900, 1400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        for (int i = 0; i < count && i < boxes.size(); ++i) {
            QByteArray bytes = photos()[i];
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            reader.setScaledSize(QSize(520, std::max(1, 520 * size.height() / size.width())));
            const QImage image = reader.read();
            p.drawImage(boxes[i], image);
        }
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ScaledDecodeAndPaint)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    photos();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
