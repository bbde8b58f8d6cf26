// The data section's figures over a media store of 5,000 and 10,000 files (listing, buckets,
// total and the size and share texts) against a bare QDirIterator walk that sums sizes per
// extension; and one frame of the ring's animation.

#include "src/features/settings/storage_usage.h"
#include "platform/files/app_folders.h"
#include "src/services/media_store_io.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace storage_usage_bench {

namespace {

// Store picks an entry with i % 8, so the number of entries here and that divisor have to change
// together.
const char *const kExtensions[] = {"jpg", "png", "mp4", "mov", "pdf", "zip", "m4a", "bin"};

// A store of `count` small files of mixed kinds in a folder of its own.
struct Store {
    explicit Store(int count) {
        // Set before the first write and before storeDir() is asked for the folder, so that the
        // writes and both walks work on the temporary directory.
        platform::AppFolders::setApplicationSupportDirOverride(dir.filePath(QStringLiteral("support")));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("f%1.%2").arg(i).arg(QLatin1String(kExtensions[i % 8]));
            // The index in the name keeps the files distinct, and sizes run from 64 to 575 bytes.
            // For i = 513 the file is f513.png with 64 + 1 = 65 bytes.
            media_store_io::writeMediaNow(name, QByteArray(64 + i % 512, 'x'));
        }
        folder = media_store_io::storeDir();
    }
    // A destructor's body runs before its members are destroyed, so the override is replaced while
    // the directory still exists; QTemporaryDir then deletes it with its files.
    ~Store() { platform::AppFolders::setApplicationSupportDirOverride({}); }
    QTemporaryDir dir;
    QString folder;
};

void BM_SectionListing(benchmark::State &state) {
    const Store store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // waitFor blocks until the coroutine has finished, so the whole listing counts towards the
        // iteration.
        const QList<CachedMediaFile> listing = QCoro::waitFor(listCachedMedia());
        const QList<StorageBucket> buckets = storageBuckets(listing);
        const qint64 total = storageTotal(listing);
        QString texts = formatStorageBytes(total);
        // All texts go into one string, which is handed to DoNotOptimize, so none of the
        // formatting can be dropped as unused.
        for (const StorageBucket &bucket : buckets)
            texts += formatStorageBytes(bucket.bytes) + storagePercent(bucket.bytes, total);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_SectionListing)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BareWalk(benchmark::State &state) {
    const Store store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QHash<QString, qint64> perExtension;
        // Without the Subdirectories flag the walk stays in the top folder.
        QDirIterator it(store.folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            // A new extension starts at zero, because operator[] inserts a default value.
            perExtension[info.suffix().toLower()] += info.size();
        }
        benchmark::DoNotOptimize(perExtension);
    }
}
BENCHMARK(BM_BareWalk)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RingFrame(benchmark::State &state) {
    QImage image(168, 168, QImage::Format_ARGB32_Premultiplied);
    const QList<QColor> colors{QColor(0x7C5CFF), QColor(0x7EB6FF), QColor(0x3DDC97), QColor(0xFFB15C)};
    // One fraction for each colour, in the same order; together they make 1.0, a full ring.
    const QList<double> fractions{0.55, 0.32, 0.09, 0.04};
    double progress = 0.37;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        StorageUsageChart::paintRing(p, QRectF(0, 0, 168, 168), colors, fractions, QColor(0x333333), progress);
        p.end();
        // Progress climbs from 0.37 in steps of 0.01 and returns to 0.1 once past 0.99, so
        // successive frames differ.
        progress = progress > 0.99 ? 0.1 : progress + 0.01;
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace storage_usage_bench
