// The call tiles: one paint of a 3 x 3 grid of tiles showing 1280 x 720 frames in a 1600 x 900
// area against a reference that draws the same nine frames scaled into the same rectangles, and
// one tile's repaint on a new frame against the reference's single scaled frame. Floors: the
// frames already scaled to their rectangles.

#include "src/features/calls/tiles/call_tiles.h"
#include "platform/preferences/preferences_store.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/rtc/rtc_video_view.h"
#include "platform/wake_lock/wake_lock.h"
#include "src/state/call_session.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace call_tiles_bench {

constexpr QSize kArea{1600, 900};
constexpr QSize kFrame{1280, 720};
// The user's tile and the remote ones together. The reference and floor loops index views up to
// this count, so the room built in Grid has to yield at least that many tiles.
constexpr int kTiles = 9;

// Neighbouring seeds are 40 degrees of hue apart, so the nine tiles show different pictures; seed
// 42 gives hues 240 and 0.
QImage frame(int seed) {
    QImage image(kFrame, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, kFrame.width(), kFrame.height());
    g.setColorAt(0, QColor::fromHsv(seed * 40 % 360, 160, 120));
    g.setColorAt(1, QColor::fromHsv((seed * 40 + 120) % 360, 120, 220));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawEllipse(QPoint(640, 330), 160, 160);
    return image;
}

// The coroutine returns a fixed value without waiting on anything, so connecting is not held up by
// a token request.
QCoro::Task<LkToken> token() { co_return LkToken{QStringLiteral("wss://media.invalid/rtc"), QStringLiteral("t")}; }

// A room of nine (the user and eight remote cameras) and its grid of tiles.
struct Grid {
    // The steps depend on each other: the room is connected before remotes are added, the remotes
    // publish before the tile sources are built, and the grid is filled and shown before its
    // rectangles are read.
    Grid() {
        LkRoomEnv env;
        // The environment takes plain pointers to this Grid's members, so they have to outlive the
        // room.
        env.session = &session;
        env.client = &client;
        env.preferences = &preferences;
        env.wakeLock = &wakeLock;
        room = std::make_unique<LiveKitRoom>(env, QStringLiteral("u1#desk"), QStringLiteral("bench"),
                                             [] { return token(); });
        // waitFor runs an event loop until the task ends, which lets the constructor go on with a
        // connected room.
        QCoro::waitFor(room->connect());
        QCoro::waitFor(room->setCameraEnabled(true));
        // The cast is unchecked and holds because the room was given the FakeRtcClient; with
        // another client it would be undefined behaviour.
        auto *native = static_cast<platform::FakeRtcRoom *>(room->nativeRoom());
        // Starting at 1 leaves a place for the user, u1, and adds the remotes u2 to u9.
        for (int i = 1; i < kTiles; ++i) {
            const QString id = QStringLiteral("u%1").arg(i + 1);
            native->addRemote(id, QStringLiteral("Участник %1").arg(i + 1));
            native->publishRemote(id, platform::RtcTrackSource::camera);
            native->publishRemote(id, platform::RtcTrackSource::microphone);
        }
        grid = std::make_unique<CallGrid>();
        grid->resize(kArea);
        QList<QWidget *> tiles;
        int seed = 0;
        for (const CallTileSource &source : buildTileSources(*room)) {
            auto *tile = new CallTile(*room, source);
            // Seeds count up from 0 in the order of the sources, matching the frames
            // BM_GridReference makes. The track is used without a null check, so each source needs
            // a video track here.
            tile->videoView()->track()->pushFrame(frame(seed++));
            tiles.append(tile);
        }
        grid->setTiles(tiles);
        grid->show();
        image = QImage(kArea, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the benchmarks render children without a
        // background, so this black is what remains in the gaps.
        image.fill(Qt::black);
        for (QWidget *t : grid->tiles()) {
            auto *tile = static_cast<CallTile *>(t);
            boxes.append(tile->geometry());
            // pos() is relative to the view's parent, while mapTo reads it in the tile's
            // coordinates, so this relies on the view being a direct child of the tile.
            views.append(QRect(tile->mapTo(grid.get(), tile->videoView()->pos()), tile->videoView()->size()));
        }
    }
    // Members are destroyed in reverse order, so the grid with its tiles goes first, then the
    // room, then the objects both point to. Keep these declared above room.
    platform::FakeRtcClient client;
    platform::FakeWakeLock wakeLock;
    CallSession session;
    platform::PreferencesStore preferences{QString()};
    std::unique_ptr<LiveKitRoom> room;
    std::unique_ptr<CallGrid> grid;
    QImage image;
    QList<QRect> boxes;
    QList<QRect> views;  // the pictures' rectangles in the grid
};

// Built on first use rather than at program start, since widgets need the application object to
// exist. The benchmarks share its state: a frame pushed or pixels painted by one are still there
// for the next.
Grid &shared() {
    static Grid grid;
    return grid;
}

// The rectangle a covering frame takes in a view, as the tiles place it.
QRectF coverRect(QRect view) {
    // The rectangle is worked out for a view at the origin and then moved to the view's place. A
    // covering frame can reach past the view, which is why the callers set a clip first.
    return platform::RtcVideoView::frameRect(QSizeF(kFrame), QSizeF(view.size()), platform::RtcVideoView::Fit::cover)
        .translated(view.topLeft());
}

void BM_GridPaint(benchmark::State &s) {
    Grid &g = shared();
    for (auto _ : s) {
        // As a window paints the grid: its children over what lies under it, no background fill.
        g.grid->render(&g.image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(g.image.constBits());
    }
}
BENCHMARK(BM_GridPaint)->Unit(benchmark::kMillisecond);

void BM_GridReference(benchmark::State &s) {
    Grid &g = shared();
    std::vector<QImage> frames;
    for (int i = 0; i < kTiles; ++i) frames.push_back(frame(i));
    for (auto _ : s) {
        QPainter p(&g.image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < kTiles; ++i) {
            p.save();
            // Cuts off what the covering frame has beyond its view, so it does not paint over the
            // neighbouring tiles; restore lifts the clip before the next one.
            p.setClipRect(g.views[i]);
            p.drawImage(coverRect(g.views[i]), frames[size_t(i)]);
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(g.image.constBits());
    }
}
BENCHMARK(BM_GridReference)->Unit(benchmark::kMillisecond);

void BM_GridFloorPrescaled(benchmark::State &s) {
    Grid &g = shared();
    std::vector<QImage> scaled;
    // Scaling happens before the timed loop, which then only copies pixels. Expanding keeps the
    // proportions and fills the view: for a 500 × 300 view, a 1280 × 720 frame becomes about 533 ×
    // 300.
    for (int i = 0; i < kTiles; ++i)
        scaled.push_back(frame(i).scaled(g.views[i].size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    for (auto _ : s) {
        QPainter p(&g.image);
        for (int i = 0; i < kTiles; ++i) {
            p.save();
            p.setClipRect(g.views[i]);
            const QImage &f = scaled[size_t(i)];
            // Centres the scaled frame on the view, so the excess is cut evenly from both sides.
            p.drawImage(g.views[i].center() - QPoint(f.width() / 2, f.height() / 2), f);
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(g.image.constBits());
    }
}
BENCHMARK(BM_GridFloorPrescaled)->Unit(benchmark::kMillisecond);

// A new frame of the first remote tile: what the window paints again is that tile's picture.
void BM_TileRepaintOnFrame(benchmark::State &s) {
    Grid &g = shared();
    auto *tile = static_cast<CallTile *>(g.grid->tiles()[1]);
    const QRect box = g.views[1];
    // Made ahead of the loop, so drawing the picture itself is not timed.
    const QImage next = frame(42);
    for (auto _ : s) {
        tile->videoView()->track()->pushFrame(next);
        // Only the region of this one view is rendered. Its top left corner is also the target
        // offset, because render would otherwise put the region at the image's origin.
        g.grid->render(&g.image, box.topLeft(), QRegion(box), QWidget::DrawChildren);
        benchmark::DoNotOptimize(g.image.constBits());
    }
}
BENCHMARK(BM_TileRepaintOnFrame)->Unit(benchmark::kMillisecond);

void BM_TileRepaintReference(benchmark::State &s) {
    Grid &g = shared();
    const QRect box = g.views[1];
    const QImage next = frame(42);
    for (auto _ : s) {
        QPainter p(&g.image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(box);
        p.drawImage(coverRect(box), next);
        // The painter is ended in each iteration, so its setup and finish count towards the time
        // and the drawing is complete before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(g.image.constBits());
    }
}
BENCHMARK(BM_TileRepaintReference)->Unit(benchmark::kMillisecond);

void BM_TileFloorPrescaled(benchmark::State &s) {
    Grid &g = shared();
    const QRect box = g.views[1];
    // The same picture as in the other two tile benchmarks, scaled once outside the timing.
    const QImage scaled = frame(42).scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    for (auto _ : s) {
        QPainter p(&g.image);
        p.setClipRect(box);
        p.drawImage(box.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
        p.end();
        benchmark::DoNotOptimize(g.image.constBits());
    }
}
BENCHMARK(BM_TileFloorPrescaled)->Unit(benchmark::kMillisecond);

}  // namespace call_tiles_bench
