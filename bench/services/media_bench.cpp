// The media path against its plain counterparts: warm `bytes` against QFile reads, 200 cold
// objects through the cache against 200 plain GETs eight at a time, and a sized JPEG decode
// against a full one.

#include "fakes/fake_https_server.h"
#include "platform/files/app_folders.h"
#include "services/media_cache.h"
#include "services/media_image.h"
#include "services/media_store_io.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

namespace media_bench {

namespace {

// 50 KiB is 51,200 bytes, so a cold round of 200 objects moves 10,240,000 bytes of content.
constexpr int kObjectBytes = 50 * 1024;
constexpr int kColdObjects = 200;

// Shared by the benchmarks that need a server. The folder override is set before the cache is
// built, and `cache` is the last member, so it is destroyed before the server and the folder.
struct MediaBench {
    QTemporaryDir folder;
    fakes::FakeHttpsServer server;
    std::unique_ptr<MediaCache> cache;

    MediaBench() {
        platform::AppFolders::setApplicationSupportDirOverride(folder.path());
        // The path is ignored: any address on this server yields a body of the same size, so new
        // names need no preparation.
        server.setHandler([](const fakes::FakeHttpsServer::Request &) {
            return fakes::FakeHttpsServer::Response{.fillBytes = kObjectBytes};
        });
        cache = std::make_unique<MediaCache>(env());
    }
    // Also used for the short-lived caches of the cold benchmark. It passes on the server's own
    // root certificates, which the TLS connection to it is checked against.
    MediaCacheEnv env() const {
        MediaCacheEnv value;
        value.serviceBase = server.base();
        value.rootCertificates = server.rootCertificates();
        return value;
    }
};

MediaBench &bench() {
    static MediaBench value;
    return value;
}

// QCoro tasks start running when they are created, so the first loop sets all loads going and the
// second only collects them. How many run at once is left to the cache. `addresses` is taken by
// value because the frame outlives the suspensions.
QCoro::Task<int> loadAll(MediaCache *cache, QStringList addresses) {
    std::vector<QCoro::Task<QByteArray>> loads;
    for (const QString &address : addresses) loads.push_back(cache->bytes(address));
    int total = 0;
    for (auto &load : loads) total += (co_await std::move(load)).size();
    co_return total;
}

// The URL and the TLS configuration are copies: the caller passes a temporary QUrl, which is gone
// once this coroutine suspends. `client` is only a pointer and must outlive the task.
QCoro::Task<int> getOne(QNetworkAccessManager *client, QUrl url, QSslConfiguration ssl) {
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    QNetworkReply *reply = client->get(request);
    co_await qCoro(reply).waitForFinished();
    const int size = static_cast<int>(reply->readAll().size());
    // The reply belongs to the caller of `get`. It is deleted through the event loop because this
    // code may be resumed from within one of the reply's own signals.
    reply->deleteLater();
    co_return size;
}

// Works in closed batches: the next eight start only when the slowest of the previous eight is
// done. 200 addresses make 25 batches; `mid` shortens the last one if the count isn't a multiple
// of eight.
QCoro::Task<int> getAllEightAtATime(QNetworkAccessManager *client, QStringList addresses, QSslConfiguration ssl) {
    int total = 0;
    for (qsizetype start = 0; start < addresses.size(); start += 8) {
        std::vector<QCoro::Task<int>> gets;
        for (const QString &address : addresses.mid(start, 8)) gets.push_back(getOne(client, QUrl(address), ssl));
        for (auto &get : gets) total += co_await std::move(get);
    }
    co_return total;
}

// Callers await `bytes` from their own coroutines: one iteration is a coroutine reading the warm
// object kWarmReads times, so that the test harness's wait is not part of the figure.
constexpr int kWarmReads = 64;

QCoro::Task<qsizetype> readWarm(MediaCache *cache, QString address) {
    qsizetype total = 0;
    for (int i = 0; i < kWarmReads; ++i) total += (co_await cache->bytes(address)).size();
    co_return total;
}

void BM_WarmBytes(benchmark::State &state) {
    MediaBench &b = bench();
    const QString address = b.server.url(QStringLiteral("/media/warm.jpg"));
    // The untimed first read fetches the object, so the loop finds it already cached.
    QCoro::waitFor(b.cache->bytes(address));
    for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(readWarm(b.cache.get(), address)));
    state.SetItemsProcessed(state.iterations() * kWarmReads);
}

void BM_PlainFileRead(benchmark::State &state) {
    MediaBench &b = bench();
    // Goes through the cache once so that the file exists on disk; the loop then reads it by the
    // last part of its address, warm.jpg, in the store folder.
    QCoro::waitFor(b.cache->bytes(b.server.url(QStringLiteral("/media/warm.jpg"))));
    const QString path = media_store_io::storeDir() + QStringLiteral("/warm.jpg");
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < kWarmReads; ++i) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            total += file.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kWarmReads);
}

// The round is part of each name, so addresses don't repeat between the rounds of one run: round 1
// asks for cold_1_0.jpg to cold_1_199.jpg.
QStringList coldAddresses(int round) {
    QStringList addresses;
    for (int i = 0; i < kColdObjects; ++i)
        addresses.append(bench().server.url(QStringLiteral("/media/cold_%1_%2.jpg").arg(round).arg(i)));
    return addresses;
}

void BM_Cold200ThroughCache(benchmark::State &state) {
    int round = 0;
    for (auto _ : state) {
        const QStringList addresses = coldAddresses(++round);
        // Coldness rests on three things together: new addresses, a cache object of its own for
        // each iteration, and the store folder removed after it with the timer paused.
        MediaCache cache(bench().env());
        benchmark::DoNotOptimize(QCoro::waitFor(loadAll(&cache, addresses)));
        state.PauseTiming();
        QDir(media_store_io::storeDir()).removeRecursively();
        state.ResumeTiming();
    }
}

void BM_Plain200GetsEightAtATime(benchmark::State &state) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(bench().server.rootCertificates());
    int round = 0;
    for (auto _ : state) {
        // Connections are kept per manager, so a new one makes each iteration pay for its TLS
        // handshakes again.
        QNetworkAccessManager client;
        benchmark::DoNotOptimize(QCoro::waitFor(getAllEightAtATime(&client, coldAddresses(++round), ssl)));
    }
}

// The picture is painted and encoded once, on the first call; later calls return a shared
// QByteArray without copying the bytes.
QByteArray bigJpeg() {
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); x += 4) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(image);
        return out;
    }();
    return bytes;
}

// Asks for 300 of the picture's 4000 pixels of width, 7.5 per cent. The JPEG bytes are the same as
// in the full decode, so the two rows differ only in the options.
void BM_DecodeJpegAtWidth300(benchmark::State &state) {
    const QByteArray bytes = bigJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(decodeMediaFrames(bytes, {.decodeWidth = 300}, "b").frames.size());
}

void BM_DecodeJpegFull(benchmark::State &state) {
    const QByteArray bytes = bigJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(decodeMediaFrames(bytes, {}, "b").frames.size());
}

BENCHMARK(BM_WarmBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMicrosecond);
// The fixed count limits the run to five rounds, 1,000 requests, instead of letting the library
// choose how often to repeat.
BENCHMARK(BM_Cold200ThroughCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Plain200GetsEightAtATime)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeJpegAtWidth300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegFull)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace media_bench
