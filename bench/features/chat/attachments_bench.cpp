// A frame of the conversation pane at 420 × 720 whose visible rows are photo albums with warm
// pictures, against drawing the same decoded pictures into the same rectangles under the same
// rounded clip with no list or layout objects; and the same frame with about 10 and 20 visible
// tiles, for how the cost grows with the tiles on screen.

#include "features/chat/bubble/album_layout.h"
#include "features/chat/bubble/attachments_view.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/message_list.h"
#include "widgets/virtual_list.h"
#include "state/app_state.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace attachments_bench {

namespace {

constexpr int kPaneWidth = 420;
constexpr int kPaneHeight = 720;

QByteArray jpeg(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb((x * 255 / w + seed * 40) % 256, y * 255 / h, (seed * 70) % 256);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

/// Photo shapes that cycle through wide, tall and square.
QSize shapeOf(int i) {
    static const QSize shapes[] = {{1200, 800}, {800, 1200}, {1000, 1000}, {1600, 900}, {900, 1400}};
    return shapes[i % 5];
}

QList<MediaFile> album(int n, int seed) {
    QList<MediaFile> files;
    for (int i = 0; i < n; ++i) {
        const QSize size = shapeOf(seed + i);
        MediaFile f;
        f.name = QString("p%1_%2.jpg").arg(seed).arg(i);
        f.kind = "photo";
        f.isImage = true;
        f.w = size.width();
        f.h = size.height();
        // Small sources keep the warm-up short; the row decodes them to its tile width either way.
        f.bytes = jpeg(size.width() / 4, size.height() / 4, seed + i);
        f.size = f.bytes->size();
        files << f;
    }
    return files;
}

struct Pane {
    explicit Pane(int perAlbum) {
        window.resize(kPaneWidth, kPaneHeight);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->sync.historyLoaded.insert("c1");
        QList<Message> rows;
        for (int i = 0; i < 12; ++i) {
            Message m;
            m.id = "m" + QString::number(i);
            m.out = i % 2 == 0;
            m.seq = i + 1;
            m.time = "12:34";
            m.media = album(perAlbum, i);
            rows << m;
        }
        state->msgs["c1"] = rows;
        state->openChat.activeChatId = "c1";
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(window.rect());
        window.show();
        warm();
    }
    ~Pane() {
        delete panel;
        state->dispose();
    }
    /// Lets the rows decode their pictures on the workers and take them in.
    void warm() {
        for (int round = 0; round < 20; ++round) {
            QApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone();
            QApplication::processEvents();
            viewport()->repaint();
        }
    }
    QWidget *viewport() { return panel->messageList()->list().viewport(); }
    int visibleTiles() {
        const auto [first, last] = panel->messageList()->list().visibleRows();
        int tiles = 0;
        for (int r = first; r <= last; ++r) tiles += int(panel->messageList()->rows().source().message(r).media.size());
        return tiles;
    }
    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
};

void frame(benchmark::State &state, int perAlbum) {
    Pane pane(perAlbum);
    state.counters["tiles"] = pane.visibleTiles();
    QImage target(pane.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        pane.viewport()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

void BM_AlbumFrame(benchmark::State &state) { frame(state, 4); }
BENCHMARK(BM_AlbumFrame)->Unit(benchmark::kMicrosecond);

// The same pictures decoded once and drawn into the album's rectangles, each under the rounded
// clip the album's outer corners get, a bubble-sized block per album down the pane.
void BM_SamePicturesUnderRoundedClip(benchmark::State &state) {
    struct Tile {
        QRectF rect;
        QImage image;
    };
    std::vector<Tile> tiles;
    std::vector<QRectF> blocks;
    double y = 8;
    for (int i = 0; y < kPaneHeight; ++i) {
        const QList<MediaFile> files = album(4, i);
        QList<AlbumSize> sizes;
        for (const MediaFile &f : files) sizes.append({f.w, f.h});
        // A photos-only message draws its album at most 260 wide, as the row does.
        const double width = albumBlockWidth(sizes, 260);
        const QList<AlbumRect> rects = layoutAlbum(sizes, width);
        const double x = i % 2 == 0 ? kPaneWidth - 12 - width : 12;
        for (int k = 0; k < rects.size(); ++k) {
            QBuffer buffer;
            buffer.setData(*files[k].bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize full = reader.size();
            const int w = std::max(1, int(rects[k].width));
            reader.setScaledSize(QSize(w, std::max(1, full.height() * w / std::max(1, full.width()))));
            const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            tiles.push_back({QRectF(x + rects[k].left, y + rects[k].top, rects[k].width, rects[k].height), image});
        }
        const double height = albumHeight(rects);
        blocks.push_back(QRectF(x, y, width, height));
        y += height + 8;
    }
    state.counters["tiles"] = double(tiles.size());
    QImage target(kPaneWidth, kPaneHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        size_t t = 0;
        for (const QRectF &block : blocks) {
            QPainterPath clip;
            clip.addRoundedRect(block, 16, 16);
            p.save();
            p.setClipPath(clip);
            for (; t < tiles.size() && block.contains(tiles[t].rect.center()); ++t) {
                const QImage &image = tiles[t].image;
                // Cover: the picture's middle, cut to the tile's proportions.
                const QRectF r = tiles[t].rect;
                const double scale = std::max(r.width() / image.width(), r.height() / image.height());
                const QSizeF cut(r.width() / scale, r.height() / scale);
                const QRectF source(QPointF((image.width() - cut.width()) / 2, (image.height() - cut.height()) / 2),
                                    cut);
                p.drawImage(r, image, source);
            }
            p.restore();
        }
    }
}
BENCHMARK(BM_SamePicturesUnderRoundedClip)->Unit(benchmark::kMicrosecond);

// About ten visible tiles against twenty: albums of three photos (9 in view) against albums of
// ten (20 in view).
void BM_AlbumFrameByTiles(benchmark::State &state) { frame(state, int(state.range(0))); }
BENCHMARK(BM_AlbumFrameByTiles)->ArgName("perAlbum")->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace attachments_bench
