// The tiles that follow the player. One position tick of a playing voice note (its tile repainted
// through the list: 40 bars and the clock) against painting the same rounded bars and text into an
// image; a frame of a pane whose visible rows are all voice notes at 15 and at 30 rows, for how it
// grows; and one progress step of a playing round note's line against stroking a precomputed
// sub-path of the same length.

#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <cmath>

namespace voice_tiles_bench {

using namespace std::chrono;

namespace {

constexpr int kPaneWidth = 1000;  // wide enough for the longest waveform (40 bars)

QList<double> wave(int seed) {
    QList<double> w;
    for (int i = 0; i < 80; ++i) w << 0.2 + 0.8 * std::abs(std::sin(0.3 * (i + seed)));
    return w;
}

Message voiceNote(int i) {
    Message m;
    m.id = "v" + QString::number(i);
    m.out = i % 2 == 0;
    m.seq = i + 1;
    m.time = "12:34";
    m.voice = VoiceData{.dur = "0:42", .path = QString("/srv/v%1.ogg").arg(i), .url = std::nullopt, .wave = wave(i)};
    return m;
}

struct Pane {
    Pane(int height, int rows) {
        window.resize(kPaneWidth, height);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        QList<Message> list;
        for (int i = 0; i < rows; ++i) list << voiceNote(i);
        state->msgs["c1"] = list;
        state->openChat.activeChatId = "c1";
        // The newest note plays in the window's player.
        PlaybackService &player = state->playback();
        player.nowPlaying = NowPlaying{.chatKey = "c1",
                                       .message = list.last(),
                                       .file = std::nullopt,
                                       .fileIndex = -1,
                                       .kind = PlaybackKind::voice,
                                       .title = std::nullopt};
        player.playing = true;
        player.duration().setValue(seconds(42));
        rowsView = new MessageRowList(*state, &window);
        rowsView->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            viewport()->repaint();
        }
    }
    ~Pane() {
        delete rowsView;
        state->dispose();
    }
    QWidget *viewport() { return rowsView->list().viewport(); }
    int visibleRows() {
        const auto [first, last] = rowsView->list().visibleRows();
        return last - first + 1;
    }
    QRect playingTile() {
        const int row = rowsView->source().rowCount() - 1;
        const auto L = rowsView->source().lastLayout(rowsView->source().rowKey(row));
        return L->voiceBox.translated(rowsView->list().rowRect(row).topLeft()).toAlignedRect();
    }
    QWidget window;
    AppState *state = nullptr;
    MessageRowList *rowsView = nullptr;
};

// One tick: the position moves and the list repaints the tile it asked for.
void BM_VoicePositionTick(benchmark::State &state) {
    Pane pane(720, 12);
    const QRect tile = pane.playingTile();
    state.counters["tileWidth"] = tile.width();
    QImage target(pane.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    PlaybackService &player = pane.state->playback();
    qint64 ms = 0;
    for (auto _ : state) {
        ms = (ms + 100) % 42000;
        player.position().setValue(milliseconds(ms));
        QPainter p(&target);
        pane.viewport()->render(&p, tile.topLeft(), QRegion(tile));
    }
}
BENCHMARK(BM_VoicePositionTick)->Unit(benchmark::kMicrosecond);

// The same 40 rounded bars, the play button and the clock painted straight into an image.
void BM_SameBarsAndClock(benchmark::State &state) {
    QImage target(260, 60, QImage::Format_ARGB32_Premultiplied);
    const QList<double> heights = wave(3).mid(0, 40);
    QFont font;
    font.setPixelSize(12);
    qint64 ms = 0;
    for (auto _ : state) {
        ms = (ms + 100) % 42000;
        const double progress = ms / 42000.0;
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(target.rect(), QColor(40, 30, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 9, 42, 42));
        for (int i = 0; i < 40; ++i) {
            const double h = std::max(heights[i] * 28, 4.0);
            p.setBrush((i + 0.5) / 40 <= progress ? QColor(255, 255, 255) : QColor(255, 255, 255, 102));
            p.drawRoundedRect(QRectF(52 + 5 * i, 9 + (28 - h) / 2, 3, h), 1.5, 1.5);
        }
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 158));
        p.drawText(QPointF(52, 52),
                   QString::number(ms / 60000) + ":" + QString::number(ms / 1000 % 60).rightJustified(2, '0'));
    }
}
BENCHMARK(BM_SameBarsAndClock)->Unit(benchmark::kMicrosecond);

// A whole frame of voice rows: about 15 and about 30 of them in view.
void BM_VoiceFrame(benchmark::State &state) {
    const int rows = int(state.range(0));
    Pane pane(rows * 64, rows + 6);
    state.counters["rows"] = pane.visibleRows();
    QImage target(pane.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        pane.viewport()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_VoiceFrame)->ArgName("rows")->Arg(15)->Arg(30)->Unit(benchmark::kMicrosecond);

// One step of the round note's progress line, through its painter (the contour kept per shape and
// size), against stroking a sub-path measured beforehand.
void BM_CircleProgressStep(benchmark::State &state) {
    QImage target(190, 190, QImage::Format_ARGB32_Premultiplied);
    double fraction = 0;
    for (auto _ : state) {
        fraction = std::fmod(fraction + 0.003, 1.0) + 0.001;
        QPainter p(&target);
        CircleArcPainter{fraction, QColor(255, 255, 255, 230), QStringLiteral("circle")}.paint(p,
                                                                                               QRectF(0, 0, 190, 190));
    }
}
BENCHMARK(BM_CircleProgressStep)->Unit(benchmark::kMicrosecond);

void BM_StrokePrecomputedSubPath(benchmark::State &state) {
    QImage target(190, 190, QImage::Format_ARGB32_Premultiplied);
    QPainterPath outline;
    outline.addEllipse(QRectF(2.5, 2.5, 185, 185));
    // The sub-paths of every step, measured before the loop: only the stroke is timed.
    std::vector<QPainterPath> steps;
    for (int i = 0; i < 300; ++i) {
        const double fraction = std::fmod(0.003 * (i + 1), 1.0) + 0.001;
        QPainterPath sub;
        const int n = std::max(2, int(96 * fraction));
        for (int k = 0; k <= n; ++k) {
            const QPointF pt = outline.pointAtPercent(std::fmod(0.75 + fraction * k / n, 1.0));
            if (k == 0) sub.moveTo(pt);
            else sub.lineTo(pt);
        }
        steps.push_back(sub);
    }
    size_t i = 0;
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(steps[i++ % steps.size()]);
    }
}
BENCHMARK(BM_StrokePrecomputedSubPath)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace voice_tiles_bench
