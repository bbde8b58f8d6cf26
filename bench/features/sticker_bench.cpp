// The sticker renderer: a frame of N animated stickers in view, warm, against drawing the same
// pre-rendered frames with drawImage; a new Lottie sticker's first frame against a bare rlottie
// parse and render; and a cache hit on a 1 MB Lottie text against one on a 1 KB text.

#include "data/default_stickers.h"
#include "features/stickers/stickers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <rlottie.h>

namespace sticker_bench {

namespace {

constexpr double kBox = 128;
constexpr int kPx = 128;

// The built-in stickers as renderer input (real, detailed animations).
QList<CustomSticker> builtins() {
    (void)DefaultStickers::ensureLoaded();
    QList<CustomSticker> out;
    for (const DefaultStickers::Row &row : DefaultStickers::table()) {
        if (const auto b = DefaultStickers::byId(QString::fromLatin1(row.id)))
            out.append(CustomSticker{.id = b->id, .format = b->format, .data = b->data});
    }
    return out;
}

// Paints until nothing is pending, as a list does: after a pending paint it waits on the event
// loop for the renderer's ready signal (or 5 ms), then paints again.
void settle(const QList<CustomSticker> &stickers, qint64 clockMs) {
    QImage scratch(kPx, kPx, QImage::Format_ARGB32_Premultiplied);
    for (int round = 0; round < 2000; ++round) {
        bool pending = false;
        QPainter p(&scratch);
        for (const CustomSticker &s : stickers)
            pending = StickerRenderer::instance()
                          .paint(p, QRectF(0, 0, kBox, kBox), s, true, clockMs, Qt::white, nullptr)
                          .pending ||
                      pending;
        p.end();
        if (!pending) return;
        QEventLoop wait;
        const auto connection =
            QObject::connect(&StickerRenderer::instance(), &StickerRenderer::ready, &wait, &QEventLoop::quit);
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec();
        QObject::disconnect(connection);
    }
}

QRectF cell(int i) { return QRectF((i % 6) * kBox, (i / 6) * kBox, kBox, kBox); }

// Ten frames of the loop, 33 ms apart: every iteration draws the next one.
constexpr int kFrames = 10;

void BM_StickerFrameWarm(benchmark::State &state) {
    const int n = int(state.range(0));
    const QList<CustomSticker> all = builtins();
    QList<CustomSticker> shown;
    for (int i = 0; i < n; ++i) shown.append(all.at(i % all.size()));
    for (int f = 0; f < kFrames; ++f) settle(shown, f * 33);
    QImage frame(int(6 * kBox), int((n + 5) / 6 * kBox), QImage::Format_ARGB32_Premultiplied);
    int f = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        for (int i = 0; i < n; ++i)
            StickerRenderer::instance().paint(p, cell(i), shown[i], true, (f % kFrames) * 33, Qt::white, nullptr);
        p.end();
        ++f;
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_StickerFrameWarm)->Arg(12)->Arg(24);

void BM_PreRenderedFrame(benchmark::State &state) {
    const int n = int(state.range(0));
    QList<QList<QImage>> frames;  // sticker -> its frames at the box size
    for (int i = 0; i < n; ++i) {
        QList<QImage> own;
        for (int f = 0; f < kFrames; ++f) {
            QImage image(kPx, kPx, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(i * 10 % 255, f * 20, 90));
            own.append(image);
        }
        frames.append(own);
    }
    QImage frame(int(6 * kBox), int((n + 5) / 6 * kBox), QImage::Format_ARGB32_Premultiplied);
    int f = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < n; ++i) p.drawImage(cell(i), frames[i][f % kFrames]);
        p.end();
        ++f;
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_PreRenderedFrame)->Arg(12)->Arg(24);

void BM_NewLottieFirstFrame(benchmark::State &state) {
    const CustomSticker sticker = builtins().first();
    QImage frame(kPx, kPx, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        StickerRenderer::instance().resetForTests();
        state.ResumeTiming();
        settle({sticker}, 0);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_NewLottieFirstFrame)->Unit(benchmark::kMillisecond);

void BM_RawRlottieFirstFrame(benchmark::State &state) {
    const std::string data = builtins().first().data.toStdString();
    QImage frame(kPx, kPx, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        const std::unique_ptr<rlottie::Animation> anim = rlottie::Animation::loadFromData(data, "", "", false);
        rlottie::Surface surface(reinterpret_cast<uint32_t *>(frame.bits()), size_t(kBox), size_t(kBox),
                                 size_t(frame.bytesPerLine()));
        anim->renderSync(0, surface);
        QPainter p(&frame);
        p.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_RawRlottieFirstFrame)->Unit(benchmark::kMillisecond);

// A Lottie text of about `bytes`: one small animation padded with a long "nm" name.
QString lottieOf(qsizetype bytes) {
    const QString body = QStringLiteral(
        R"({"v":"5.7.0","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[{"ty":4,"ind":1,"ip":0,"op":30,"st":0,)"
        R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},)"
        R"("p":{"a":0,"k":[32,32,0]}},"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[30,30]},)"
        R"("r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}],"nm":")");
    return body + QString(std::max<qsizetype>(1, bytes - body.size() - 2), QLatin1Char('x')) + QStringLiteral("\"}");
}

void BM_CacheHitOnLottieText(benchmark::State &state) {
    const CustomSticker sticker{
        .id = QStringLiteral("s"), .format = QStringLiteral("lottie"), .data = lottieOf(state.range(0))};
    settle({sticker}, 0);
    QImage frame(kPx, kPx, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        StickerRenderer::instance().paint(p, QRectF(0, 0, kBox, kBox), sticker, false, 0, Qt::white, nullptr);
        p.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_CacheHitOnLottieText)->Arg(1024)->Arg(1024 * 1024);

}  // namespace

}  // namespace sticker_bench
