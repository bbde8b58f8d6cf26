// Cost on the UI thread of the host's two channels: "getNowPlaying" holding a 2 MB cover against
// copies of the snapshot, and an accepted "once" against a call to an empty channel handler.

#include "host/call_ring.h"
#include "host/media_session_reader.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <thread>

namespace host_channels_bench {

namespace {

// A session that always plays the same track with a cover of 2,000,000 bytes.
class CoveredTrack : public host::MediaSessionSource {
public:
    // Every call reports the same values, position included, so nothing in the reading changes
    // from one poll to the next. The cover is not part of it and comes from fetchArt.
    bool read(host::MediaSessionReading &reading) override {
        reading.hasSession = true;
        reading.appId = "Bench.Player";
        reading.title = "Track";
        reading.artist = "Artist";
        reading.album = "Album";
        reading.positionMs = 1000;
        reading.durationMs = 200000;
        reading.playing = true;
        return true;
    }
    // The cover fills whatever limit the caller passes, so its size follows maxBytes and not a
    // constant here.
    std::string fetchArt(std::size_t maxBytes) override { return std::string(maxBytes, 'a'); }
};

struct ReaderFixture {
    platform::Messenger messenger;
    // Declared after the messenger it is given, so it is constructed later and destroyed first.
    host::MediaSessionReader reader{messenger, std::make_unique<CoveredTrack>(), std::chrono::milliseconds(5)};
    // Holds the benchmark back until a snapshot carries the cover; otherwise the first iterations
    // could time a reply without one. It relies on a source that does deliver art, as CoveredTrack
    // does for a limit above zero.
    ReaderFixture() {
        while (reader.snapshot().art.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// The snapshot as plain standard strings, so that a copy copies the cover's bytes.
struct PlainSnapshot {
    bool active = false;
    std::string appId, title, artist, album, mediaType, art;
    qint64 positionMs = 0, positionUpdatedAtMs = 0, durationMs = 0;
    bool playing = false;
};

void BM_GetNowPlayingWith2MbCover(benchmark::State &state) {
    ReaderFixture f;
    // Channel and method strings are built before the loop, which leaves their conversion out of
    // the timing.
    const QString channel = QString::fromLatin1(host::MediaSessionReader::kChannel);
    const QString method = QStringLiteral("getNowPlaying");
    for (auto _ : state) benchmark::DoNotOptimize(f.messenger.invoke(channel, method));
}
BENCHMARK(BM_GetNowPlayingWith2MbCover);

void BM_SnapshotCopyUnderMutex(benchmark::State &state) {
    ReaderFixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.reader.snapshot());
}
BENCHMARK(BM_SnapshotCopyUnderMutex);

void BM_PlainSnapshotDeepCopyUnderMutex(benchmark::State &state) {
    std::mutex mutex;
    PlainSnapshot stored;
    stored.title = "Track";
    // Far longer than a string's inline buffer, so each copy has to allocate and move all
    // 2,666,668 bytes.
    stored.art = std::string(2'666'668, 'a');
    for (auto _ : state) {
        // Nothing else takes this mutex, so locking costs no waiting. The copy is declared after
        // the guard and thus destroyed before the unlock, which puts its deallocation under the
        // lock too.
        std::lock_guard lock(mutex);
        PlainSnapshot copy = stored;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainSnapshotDeepCopyUnderMutex);

void BM_EmptyChannelHandler(benchmark::State &state) {
    platform::Messenger messenger;
    const QString channel = QString::fromLatin1(host::CallRing::kChannel);
    // The handler ignores its arguments and returns an empty value, so what is timed is the
    // messenger's own work. Channel, method and argument match those in BM_AcceptedOnce, and the
    // difference between the two is the cost of CallRing's handler.
    messenger.setMethodCallHandler(channel, [](const QString &, const QVariant &) { return QVariant(); });
    const QString method = QStringLiteral("once");
    const QVariant name = QStringLiteral("join.wav");
    for (auto _ : state) benchmark::DoNotOptimize(messenger.invoke(channel, method, name));
}
BENCHMARK(BM_EmptyChannelHandler);

void BM_AcceptedOnce(benchmark::State &state) {
    QTemporaryDir data;
    // Both variables are set before the ring is constructed, so they are already in place if it
    // reads them then. They belong to the process and keep their values after this benchmark
    // returns.
    qputenv("HADREL_DATA_DIR", data.path().toLocal8Bit());
    qputenv("HADREL_SOUND_OUTPUT", "null");
    platform::Messenger messenger;
    // No handler is registered here by hand, unlike in BM_EmptyChannelHandler: the ring gets the
    // messenger and answers the channel itself. Being declared last of the three, it is destroyed
    // before the messenger and the data folder.
    host::CallRing ring(messenger);
    const QString channel = QString::fromLatin1(host::CallRing::kChannel);
    const QString method = QStringLiteral("once");
    const QVariant name = QStringLiteral("join.wav");
    for (auto _ : state) benchmark::DoNotOptimize(messenger.invoke(channel, method, name));
}
BENCHMARK(BM_AcceptedOnce);

}  // namespace

}  // namespace host_channels_bench
