// The media viewer at 1920 × 1080: `openMediaViewer` to the first painted frame of a
// 4000 × 3000 photo with 100k messages in the open timeline against 100, against a bare widget
// that decodes the same photo at the fitted size with QImageReader and paints it, and a step to
// a neighbour that was decoded ahead to its painted frame.

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/media_viewer/media_viewer.h"
#include "state/app_state.h"

#include <QApplication>
#include <QBuffer>
#include <functional>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace media_viewer_bench {

namespace {

const QSize kWindow(1920, 1080);

QByteArray bigJpeg() {
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, QColor(40, 120, 220));
        g.setColorAt(1, QColor(240, 160, 60));
        p.fillRect(image.rect(), g);
        p.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 85);
        return out;
    }();
    return bytes;
}

MediaFile bigPhoto(const QString &name) {
    return MediaFile{.name = name, .isImage = true, .bytes = bigJpeg(), .kind = "photo", .w = 4000, .h = 3000};
}

// Sleeps in the event loop until `done`: a worker's result arrives as an event. (Waiting on the
// pool instead would retire its threads, so every open would pay for starting new ones, which
// the application, whose pool keeps its threads, never does.) The timer only bounds each sleep.
void settle(const std::function<bool()> &done) {
    QTimer wake;
    wake.start(1);
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

struct Window {
    explicit Window(qint64 messages, int photos = 1) {
        host.resize(kWindow);
        state = new AppState(&host);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        QList<Message> timeline;
        timeline.reserve(messages);
        for (qint64 i = 0; i < messages - 1; ++i) {
            Message m;
            m.id = QStringLiteral("m%1").arg(i);
            m.seq = i + 1;
            m.text = QStringLiteral("Сообщение номер %1").arg(i);
            timeline.append(std::move(m));
        }
        Message album;
        album.id = QStringLiteral("album");
        album.seq = messages;
        for (int i = 0; i < photos; ++i) album.media << bigPhoto(QStringLiteral("p%1.jpg").arg(i));
        timeline.append(album);
        state->msgs["c1"] = std::move(timeline);
        host.show();
        frame = QImage(kWindow, QImage::Format_ARGB32_Premultiplied);
    }
    ~Window() {
        delete view;
        state->dispose();
    }
    void open() {
        const Message &m = state->msgs["c1"].last();
        state->openMediaViewer(MediaRef{m.viewKey(), 0, m.media.at(0)});
        view = new MediaViewer(*state, &host);
        view->setGeometry(host.rect());
        view->show();
        settle([this] { return view->currentPhoto() && view->currentPhoto()->hasPicture(); });
        paint();
    }
    void close() {
        delete view;
        view = nullptr;
        state->closeMediaViewer();
    }
    void paint() {
        host.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    QWidget host;
    AppState *state = nullptr;
    MediaViewer *view = nullptr;
    QImage frame;
};

void BM_OpenToFirstFrame(benchmark::State &bench) {
    Window w(bench.range(0));
    for (auto _ : bench) {
        w.open();
        bench.PauseTiming();
        w.close();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The least a viewer can do: decode at the fitted size, paint it over a dark ground.
class BarePhoto : public QWidget {
public:
    explicit BarePhoto(QByteArray bytes, QWidget *parent)
        : QWidget(parent) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        reader.setScaledSize(size.scaled(kWindow, Qt::KeepAspectRatio));
        picture = reader.read();
    }
    QImage picture;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        ChatPhotoPreview::paintPicture(p, QRectF(rect()), picture, PhotoFit::contain);
    }
};

void BM_BareDecodeAndPaint(benchmark::State &bench) {
    QWidget host;
    host.resize(kWindow);
    host.show();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        auto *bare = new BarePhoto(bigJpeg(), &host);
        bare->setGeometry(host.rect());
        bare->show();
        host.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        bench.PauseTiming();
        delete bare;
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_BareDecodeAndPaint)->Unit(benchmark::kMillisecond);

void BM_StepToDecodedNeighbour(benchmark::State &bench) {
    Window w(100, 3);
    w.open();
    for (auto _ : bench) {
        bench.PauseTiming();
        // Both neighbours of the page shown have decoded.
        settle([&w] {
            for (const qint64 p : {w.view->page() - 1, w.view->page() + 1}) {
                auto *photo = w.view->pageWidget(p) ? w.view->pageWidget(p)->findChild<ChatPhotoPreview *>() : nullptr;
                if (!photo || !photo->hasPicture()) return false;
            }
            return true;
        });
        bench.ResumeTiming();
        w.view->_go(1);
        w.paint();
    }
}
BENCHMARK(BM_StepToDecodedNeighbour)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace media_viewer_bench
