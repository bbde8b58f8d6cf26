// Merging a newest page of 10% of a timeline's size into the timeline: the page reaches 5% of
// the timeline's size further back than its oldest message and overlaps its oldest 5%; 1% of
// the timeline are local messages still uploading and 1% channel-post copies. Next to it, in the
// same iteration, a plain merge of the same keys: (seq, timeUnix, id) of both lists in order,
// std::merge, repeated ids dropped, one copy of each surviving message into the result.
// Counters: ratio (merge time over plain time) and per-message times, all in processor time of
// the benchmark's thread.

#include "bench/support/thread_clock.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace timeline_merge_bench {

namespace {

struct Fixture {
    QList<Message> timeline;
    QList<Message> page;
};

Message serverCopy(qint64 seq) {
    Message m;
    m.id = QStringLiteral("m%1").arg(seq);
    m.seq = seq;
    m.text = QStringLiteral("Сообщение %1: немного текста, похожего на обычную реплику.").arg(seq);
    m.time = QStringLiteral("12:00");
    m.timeUnix = 1'709'800'000 + seq;
    m.sender = QStringLiteral("Анна");
    m.senderId = QStringLiteral("u-%1").arg(seq % 50);
    if (seq % 100 == 7) {
        m.postChatId = QStringLiteral("chan");
        m.postId = QStringLiteral("p%1").arg(seq);
    }
    return m;
}

Fixture makeFixture(qint64 n) {
    Fixture f;
    const qint64 pageSize = n / 10;
    const qint64 back = pageSize / 2;  // how far the page reaches before the timeline's oldest
    f.timeline.reserve(n);
    for (qint64 i = 0; i < n; ++i) {
        const qint64 seq = back + 1 + i;
        if (i % 100 == 50) {
            Message local;
            local.clientKey = QStringLiteral("k%1").arg(i);
            local.out = true;
            local.status = QStringLiteral("uploading");
            local.text = QStringLiteral("local %1").arg(i);
            local.timeUnix = 1'709'800'000 + seq;
            f.timeline.append(local);
        } else {
            f.timeline.append(serverCopy(seq));
        }
    }
    f.page.reserve(pageSize);
    for (qint64 seq = 1; seq <= pageSize; ++seq) f.page.append(serverCopy(seq));
    return f;
}

struct Key {
    qint64 seq;
    qint64 timeUnix;
    const Message *message;
};

QList<Message> plainMerge(const QList<Message> &timeline, const QList<Message> &page) {
    std::vector<Key> a;
    std::vector<Key> b;
    a.reserve(static_cast<size_t>(timeline.size()));
    b.reserve(static_cast<size_t>(page.size()));
    for (const Message &m : timeline) a.push_back({m.seq, m.timeUnix, &m});
    for (const Message &m : page) b.push_back({m.seq, m.timeUnix, &m});
    std::vector<Key> all(a.size() + b.size());
    const auto less = [](const Key &x, const Key &y) {
        if (x.seq != y.seq) return x.seq < y.seq;
        return x.timeUnix < y.timeUnix;
    };
    std::merge(b.begin(), b.end(), a.begin(), a.end(), all.begin(), less);
    const auto end = std::unique(all.begin(), all.end(), [](const Key &x, const Key &y) {
        return x.message->id && y.message->id && *x.message->id == *y.message->id;
    });
    QList<Message> result;
    result.reserve(end - all.begin());
    for (auto it = all.begin(); it != end; ++it) result.append(*it->message);
    return result;
}

void BM_MergeHistoryPage(benchmark::State &bench) {
    QTemporaryDir dir;
    platform::PreferencesStore prefs(dir.filePath(QStringLiteral("prefs.json")));
    AppState state(AppStateEnv{.preferences = &prefs, .supportDir = dir.path()});
    const qint64 n = bench.range(0);
    const Fixture f = makeFixture(n);
    state.msgs.insert(QStringLiteral("c1"), f.timeline);

    double mergeSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : bench) {
        const double t0 = threadSeconds();
        QList<Message> merged = state._mergeHistoryPage(QStringLiteral("c1"), f.page);
        const double t1 = threadSeconds();
        QList<Message> plain = plainMerge(f.timeline, f.page);
        const double t2 = threadSeconds();
        benchmark::DoNotOptimize(merged.data());
        benchmark::DoNotOptimize(plain.data());
        mergeSeconds += t1 - t0;
        plainSeconds += t2 - t1;
        bench.SetIterationTime(t1 - t0);
    }
    bench.counters["ratio"] = mergeSeconds / plainSeconds;
    bench.counters["merge_ns_per_msg"] = mergeSeconds * 1e9 / double(bench.iterations()) / double(n);
    bench.counters["plain_ns_per_msg"] = plainSeconds * 1e9 / double(bench.iterations()) / double(n);
    state.dispose();
}

}  // namespace

BENCHMARK(BM_MergeHistoryPage)->Arg(50'000)->Arg(100'000)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace timeline_merge_bench
