// The player capsule over a chat pane: one position tick of a playing track (the elapsed time,
// the progress fill and the seek bar repainted through the event loop) against painting the same
// three from precomputed text onto a plain plate; and 1,000 ticks, which must rebuild no row and
// notify nothing in the window's state.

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
        rows << song;
        state->msgs["c1"] = rows;
        state->openChat.activeChatId = "c1";
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(window.rect());
        window.show();
        QCoro::waitFor(state->playback().playMusic("c1", song, 0, "/tmp/north.mp3", QString("Лев")));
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

// The same band, clock and seek track painted from precomputed text onto a plain plate.
void BM_SameThreeFromPrecomputedText(benchmark::State &state) {
    QImage target(976, 78, QImage::Format_ARGB32_Premultiplied);
    QStringList clocks;
    for (int s = 0; s < 214; ++s) clocks << QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    QFont font;
    font.setPixelSize(12);
    int s = 0;
    for (auto _ : state) {
        s = (s + 1) % 214;
        const double f = s / 214.0;
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(target.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(plate, QColor(20, 20, 25, 220));
        p.fillRect(QRectF(0, 0, f * target.width(), target.height()), QColor(120, 90, 255, 56));
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 120));
        drawTabularText(p, QRectF(760, 0, 40, 44), Qt::AlignRight | Qt::AlignVCenter, clocks[s]);
        p.translate(12, 44);
        capsule::SeekPainter{{f, QColor(120, 90, 255), QColor(255, 255, 255, 40)}}.paint(p, QSizeF(900, 28));
    }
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
