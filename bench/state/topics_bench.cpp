// Merging a topic's newest thread page of 50 messages into a chat's timeline of 100k and 200k
// messages: 40 of the page are new, 10 are known already; the timeline holds a few messages
// still being sent. Next to it, in the same iteration, a reference doing the same essential
// work: a hash set of the timeline's ids, the new messages appended, a stable sort of the same
// messages by the same order. Counters: ratio (merge time over reference time) and the merge's
// time per timeline message, in processor time of the benchmark's thread.

#include "bench/support/thread_clock.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/topics_state.h"

#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace topics_bench {

namespace {

Message copyOf(qint64 seq, const QString &root) {
    Message m;
    m.id = QStringLiteral("m%1").arg(seq);
    m.seq = seq;
    m.threadRootId = root;
    m.text = QStringLiteral("Сообщение %1 темы").arg(seq);
    m.timeUnix = 1'709'800'000 + seq;
    m.sender = QStringLiteral("Анна");
    return m;
}

struct Fixture {
    QList<Message> timeline;
    QList<Message> page;
};

Fixture makeFixture(qint64 n) {
    Fixture f;
    f.timeline.reserve(n);
    for (qint64 seq = 1; seq <= n; ++seq) {
        if (seq % 20'000 == 0) {
            Message pending;
            pending.out = true;
            pending.clientKey = QStringLiteral("k%1").arg(seq);
            pending.timeUnix = 1'709'800'000 + n + seq;
            f.timeline.append(pending);
            continue;
        }
        // Every third message is the topic's; the newest 40 of it are not loaded yet.
        f.timeline.append(copyOf(seq * 3, seq % 3 == 0 ? QStringLiteral("t1") : QString()));
    }
    for (qint64 i = 0; i < 10; ++i) f.page.append(copyOf((n - 10 + i) * 3, QStringLiteral("t1")));
    for (qint64 i = 1; i <= 40; ++i) f.page.append(copyOf(n * 3 + i, QStringLiteral("t1")));
    return f;
}

QList<Message> reference(QList<Message> timeline, const QList<Message> &page) {
    QSet<QString> ids;
    ids.reserve(timeline.size());
    for (const Message &m : timeline)
        if (m.id) ids.insert(*m.id);
    for (const Message &m : page)
        if (!m.id || !ids.contains(*m.id)) timeline.append(m);
    std::stable_sort(timeline.begin(), timeline.end(), timelineOrderLess);
    return timeline;
}

void BM_MergeThreadPage(benchmark::State &bench) {
    QTemporaryDir dir;
    platform::PreferencesStore prefs(dir.filePath(QStringLiteral("prefs.json")));
    AppState state(AppStateEnv{.preferences = &prefs, .supportDir = dir.path()});
    const Fixture f = makeFixture(bench.range(0));
    const QString chat = QStringLiteral("g_forum");
    double mergeSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : bench) {
        state.msgs.insert(chat, f.timeline);
        const double t0 = threadSeconds();
        state.topics()._mergeInto(chat, f.page);
        const double t1 = threadSeconds();
        QList<Message> plain = reference(f.timeline, f.page);
        const double t2 = threadSeconds();
        benchmark::DoNotOptimize(state.msgs[chat].constData());
        benchmark::DoNotOptimize(plain.constData());
        mergeSeconds += t1 - t0;
        plainSeconds += t2 - t1;
        bench.SetIterationTime(t1 - t0);
    }
    bench.counters["ratio"] = mergeSeconds / plainSeconds;
    bench.counters["merge_ns_per_msg"] = mergeSeconds * 1e9 / double(bench.iterations()) / double(bench.range(0));
    state.dispose();
}

}  // namespace

BENCHMARK(BM_MergeThreadPage)->Arg(100'000)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace topics_bench
