// The window's player against bare libmpv with the same settings and file: the time from asking
// for a voice note to its first position report. And the tag reader on 8 and 64 MiB files with a
// 1 MiB picture, against reading those files.

#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/mpv_player.h"
#include "services/playback/cover_art.h"
#include "services/playback/cover_source_io.h"
#include "state/playback_service.h"
#include "support/audio_clip_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <mpv/client.h>

#include <ctime>

namespace playback_bench {

namespace {

// CPU time of the calling thread: what the UI thread spends, whatever else the machine runs
// (a loaded machine preempts it, which a wall clock would count).
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}

QString toneFile() {
    static const QString path = [] {
        const QString p = folder().filePath("tone.wav");
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(clipwriter::wavTone(2000));
        return p;
    }();
    return path;
}

platform::MpvEngineOptions quiet() { return {.audioOutput = "null"}; }

void BM_PlayVoiceToFirstPosition(benchmark::State &state) {
    platform::MpvMediaEngine engine(quiet());
    engine.initialize();
    PlaybackService service(PlaybackEnv{.engine = &engine});
    Message note;
    note.id = "m1";
    VoiceData voice;
    voice.path = toneFile();
    note.voice = voice;
    qint64 uiStartNs = 0;  // the call itself, until its first wait
    qint64 uiBusyNs = 0;   // the UI thread's whole share of a start, to the first position
    for (auto _ : state) {
        QEventLoop loop;
        bool seen = false;
        auto connection = QObject::connect(&service.position(), &ValueNotifierBase::changed, &loop, [&] {
            if (service.position().value().count() > 0 && !seen) {
                seen = true;
                loop.quit();
            }
        });
        const qint64 before = threadCpuNs();
        service.playVoice("c1", note, std::nullopt);
        uiStartNs += threadCpuNs() - before;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!seen) loop.exec();
        uiBusyNs += threadCpuNs() - before;
        QObject::disconnect(connection);
        if (!seen) state.SkipWithError("no position within 5 s");
        state.PauseTiming();
        service.stop();
        QCoreApplication::processEvents();
        // The stopped player's handle is destroyed on a worker: let it finish, as the bare side
        // destroys its own before the next start, so that no start shares the machine with it.
        // (Polled rather than waitForDone, which would retire the pool's threads and make every
        // start pay for a new one, as the application's pool never does.)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (QThreadPool::globalInstance()->activeThreadCount() > 0) QThread::msleep(1);
        state.ResumeTiming();
    }
    state.counters["ui_start_us"] = benchmark::Counter(double(uiStartNs) / 1000.0 / double(state.iterations()));
    state.counters["ui_busy_us"] = benchmark::Counter(double(uiBusyNs) / 1000.0 / double(state.iterations()));
}
BENCHMARK(BM_PlayVoiceToFirstPosition)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_BareMpvToFirstPosition(benchmark::State &state) {
    platform::MpvMediaEngine engine(quiet());
    engine.initialize();
    const QByteArray path = toneFile().toUtf8();
    for (auto _ : state) {
        mpv_handle *h = platform::makeMpvHandle(quiet(), {.video = false});
        mpv_observe_property(h, 1, "time-pos", MPV_FORMAT_DOUBLE);
        const char *cmd[] = {"loadfile", path.constData(), nullptr};
        mpv_command_async(h, 2, cmd);
        bool seen = false;
        QElapsedTimer limit;
        limit.start();
        while (!seen && limit.elapsed() < 5000) {
            const mpv_event *e = mpv_wait_event(h, 1.0);
            if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                const auto *p = static_cast<const mpv_event_property *>(e->data);
                seen = p->format == MPV_FORMAT_DOUBLE && p->data && *static_cast<double *>(p->data) > 0;
            }
        }
        if (!seen) state.SkipWithError("no position within 5 s");
        state.PauseTiming();
        mpv_terminate_destroy(h);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareMpvToFirstPosition)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// An ID3v2.3 tag with title, artist and a 1 MiB PNG in front of `mib` MiB of audio bytes.
QByteArray taggedFile(int mib) {
    QByteArray picture = clipwriter::png(8);
    picture.append(QByteArray(1 << 20, 'p'));
    QByteArray file = clipwriter::id3Tags("Title", "Artist", picture);
    file.append(QByteArray(qsizetype(mib) << 20, 'a'));
    return file;
}

QString fileOf(int mib) {
    const QString p = folder().filePath(QStringLiteral("tagged_%1.mp3").arg(mib));
    if (!QFile::exists(p)) {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(taggedFile(mib));
    }
    return p;
}

void BM_ExtractTrackTags(benchmark::State &state) {
    const QByteArray file = taggedFile(int(state.range(0)));
    for (auto _ : state) {
        const TrackTags tags = extractTrackTags(file);
        benchmark::DoNotOptimize(tags.cover);
    }
}
BENCHMARK(BM_ExtractTrackTags)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_ReadTaggedFile(benchmark::State &state) {
    const QString path = fileOf(int(state.range(0)));
    for (auto _ : state) {
        auto bytes = readLocalCoverFileNow(path);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadTaggedFile)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace playback_bench
