// Importing 2,000 entries into the preferences (as a vault restore files its index) in one batch,
// against one single write of the file the import leaves, in the same iteration. The store holds
// what a used one does beside them: settings, a few outboxes and small values.
//
//   Preferences/Import2000   counter "ratio": the batched import over the one write; counters
//                            "import_us" and "write_us" per iteration

#include "platform/preferences/preferences_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace preferences_bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntries = 2000;
const QString kPrefix = QStringLiteral("e2eecache.v2.dTE=.id.rev.");

void seedUsedStore(platform::PreferencesStore &store) {
    store.apply([&store] {
        store.setString(QStringLiteral("settings.blob"), QString(6000, QLatin1Char('s')));
        for (int account = 0; account < 4; ++account)
            store.setString(QStringLiteral("outbox_v1_u%1").arg(account), QString(30000, QLatin1Char('o')));
        for (int i = 0; i < 100; ++i)
            store.setString(QStringLiteral("small.%1").arg(i), QStringLiteral("value %1").arg(i));
    });
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void PreferencesImport(benchmark::State &bench) {
    QTemporaryDir dir;
    platform::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    seedUsedStore(store);
    QStringList keys;
    for (int i = 0; i < kEntries; ++i)
        keys.append(kPrefix + QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eA==.m%1").arg(100000 + i));

    double importSeconds = 0;
    double writeSeconds = 0;
    bool flip = false;
    for (auto _ : bench) {
        bench.PauseTiming();
        store.removeWithPrefix(kPrefix);
        bench.ResumeTiming();

        const auto t0 = Clock::now();
        const bool imported = store.apply([&store, &keys] {
            for (const QString &key : std::as_const(keys)) store.setBool(key, true);
        });
        const double import = secondsSince(t0);
        const auto t1 = Clock::now();
        const bool written = store.setBool(QStringLiteral("window.maximized"), flip = !flip);
        const double write = secondsSince(t1);
        if (!imported || !written) bench.SkipWithError("a write did not reach the file");
        importSeconds += import;
        writeSeconds += write;
        bench.SetIterationTime(import);
    }
    bench.counters["ratio"] = importSeconds / writeSeconds;
    bench.counters["import_us"] = importSeconds * 1e6 / double(bench.iterations());
    bench.counters["write_us"] = writeSeconds * 1e6 / double(bench.iterations());
}

BENCHMARK(PreferencesImport)->Name("Preferences/Import2000")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace preferences_bench
