// The player capsule over a chat pane: one position tick of a playing track (the elapsed time,
// the progress fill and the seek bar repainted through the event loop) against a reference widget
// over the same pane painting the same three from precomputed text; and 1,000 ticks, which must
// rebuild no row and notify nothing in the window's state.

#include "features/chat/pane/chat_panel.h"
#include "features/chat/player_capsule/capsule_controls.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/playback_service.h"
#include "widgets/tabular_digits.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace player_capsule_bench {

using namespace std::chrono;

namespace {

struct Pane {
    Pane() {
        window.resize(1000, 800);
        AppStateEnv env;
        env.mediaEngine = &engine;
        state = new AppState(std::move(env), &window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->sync.historyLoaded.insert("c1");
        QList<Message> rows;
        for (int i = 0; i < 60; ++i) {
            Message m;
            m.id = "m" + QString::number(i);
            m.seq = i + 1;
            m.out = i % 3 == 0;
            m.time = "12:34";
            m.text = QString("A short line number %1").arg(i);
            rows << m;
        }
        Message song;
        song.id = "song";
        song.seq = 61;
        MediaFile f;
        f.name = "north.mp3";
        f.kind = "audio";
        f.path = QString("/tmp/north.mp3");
        f.bytes = QByteArray(64, '\0');
        song.media = {f};
        // The track is another chat's, so the open list has no tile of it that would follow the
        // ticks too: the ticks reach the capsule alone.
        state->msgs["c1"] = rows;
        state->msgs["c2"] = {song};
        state->openChat.activeChatId = "c1";
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(window.rect());
        window.show();
        QCoro::waitFor(state->playback().playMusic("c2", song, 0, "/tmp/north.mp3", QString("Лев")));
        engine.last()->emitDuration(seconds(214));
        settle();
    }
    ~Pane() {
        delete panel;
        state->dispose();
    }
    static void settle() {
        for (int i = 0; i < 8; ++i) QApplication::processEvents();
    }
    PlayerCapsule &capsule() { return *panel->playerCapsule(); }

    platform::FakeMediaEngine engine;
    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
};

void BM_CapsulePositionTick(benchmark::State &state) {
    Pane pane;
    platform::FakePlayer *player = pane.engine.last();
    qint64 ms = 0;
    const int builds = pane.capsule().rowBuilds();
    for (auto _ : state) {
        ms = (ms + 1000) % 214'000;
        player->emitPosition(milliseconds(ms));
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    state.counters["rowBuilds"] = pane.capsule().rowBuilds() - builds;
    state.counters["capsuleHeight"] = pane.capsule().height();
}
BENCHMARK(BM_CapsulePositionTick)->Unit(benchmark::kMicrosecond);

// The reference: a plain widget over the same chat pane, where the capsule would stand, that
// paints the same three (the fill band, the clock, the seek track) from precomputed text and
// marks dirty only what a tick moved, repainted through the event loop like the capsule.
class ReferenceBar : public QWidget {
public:
    explicit ReferenceBar(QWidget *parent)
        : QWidget(parent) {
        for (int s = 0; s < 214; ++s) _clocks << QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
        _font.setPixelSize(12);
    }
    void tick(int second) {
        const double f = second / 214.0;
        const double a = std::min(f, _fraction) * width(), b = std::max(f, _fraction) * width();
        update(QRect(int(a) - 1, 0, int(b - a) + 3, height()));
        const QRectF track = trackRect();
        update(QRectF(track.left() + std::min(f, _fraction) * track.width() - 8, track.top(),
                      std::abs(f - _fraction) * track.width() + 16, track.height())
                   .toAlignedRect());
        update(clockRect().toAlignedRect());
        _fraction = f;
        _second = second;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(plate, QColor(20, 20, 25, 220));
        p.fillRect(QRectF(0, 0, _fraction * width(), height()), QColor(120, 90, 255, 56));
        p.setFont(_font);
        p.setPen(QColor(255, 255, 255, 120));
        drawTabularText(p, clockRect(), Qt::AlignRight | Qt::AlignVCenter, _clocks[_second]);
        const QRectF track = trackRect();
        p.translate(track.topLeft());
        capsule::SeekPainter{{_fraction, QColor(120, 90, 255), QColor(255, 255, 255, 40)}}.paint(p, track.size());
    }

private:
    QRectF clockRect() const { return QRectF(width() - 200, 0, 40, 44); }
    QRectF trackRect() const { return QRectF(12, 50, width() - 60, 28); }

    QStringList _clocks;
    QFont _font;
    double _fraction = 0;
    int _second = 0;
};

void BM_SameThreeFromPrecomputedText(benchmark::State &state) {
    Pane pane;
    const QRect where = pane.capsule().geometry();
    QCoro::waitFor(pane.state->playback().stop());
    Pane::settle();
    auto *reference = new ReferenceBar(pane.panel);
    reference->setGeometry(where);
    reference->show();
    reference->raise();
    Pane::settle();
    int s = 0;
    for (auto _ : state) {
        s = (s + 1) % 214;
        reference->tick(s);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    state.counters["referenceHeight"] = reference->height();
}
BENCHMARK(BM_SameThreeFromPrecomputedText)->Unit(benchmark::kMicrosecond);

// A thousand ticks: no row rebuild, no notification of the window's state.
void BM_ThousandTicks(benchmark::State &state) {
    Pane pane;
    platform::FakePlayer *player = pane.engine.last();
    int notes = 0;
    QObject::connect(pane.state, &AppState::changed, pane.state, [&notes] { ++notes; });
    const int builds = pane.capsule().rowBuilds();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) player->emitPosition(milliseconds(i * 200));
        QApplication::processEvents();
    }
    state.counters["rowBuilds"] = pane.capsule().rowBuilds() - builds;
    state.counters["stateNotifications"] = notes;
}
BENCHMARK(BM_ThousandTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace player_capsule_bench
