// The guild state's two hot paths at the size of a large account.
//
// BM_ChannelById: `channelById` of the last channel of 20 guilds x 500 channels, against a
// QHash<QString, qsizetype> lookup of the same id (the floor), and against the same lookup with
// 2 guilds x 50 channels. Counters: `ratio` (channelById over the hash lookup), `scale`
// (channelById with 20 x 500 over 2 x 50), `pointer_ratio` (mutableChannelById, the same
// lookup without the copy of the channel that channelById returns, over the hash lookup) and
// the lookups' times.
//
// BM_RefreshGuild: `refreshGuild` of a guild of 500 channels already held, on a facade that
// answers at once, against a hash-join of the old and the new channel lists into a vector (the
// reference) and a copy of the new list (the floor). Counters: `ratio` (refreshGuild over the
// hash-join) and `floor` (the copy over the hash-join).
//
// All times are processor time of the benchmark's thread.

#include "bench/support/thread_clock.h"
#include "fakes/fake_tolvar_families.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/guild_state.h"

#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace guild_state_bench {

constexpr int kLookups = 1000;  // lookups per timed half, so the clock's resolution does not matter

QString guildIdOf(int g) { return QStringLiteral("gd_%1").arg(g); }
QString channelIdOf(int g, int c) { return QStringLiteral("gch_%1_%2").arg(g).arg(c); }

GuildSnapshot snapshotOf(int g, int channels) {
    GuildSnapshot s;
    s.guild.id = guildIdOf(g);
    s.guild.name = QStringLiteral("Сервер %1").arg(g);
    for (int c = 0; c < channels; ++c) {
        Chat chat;
        chat.id = channelIdOf(g, c);
        chat.name = QStringLiteral("канал-%1").arg(c);
        chat.kind = QStringLiteral("guild_text");
        chat.guildId = s.guild.id;
        chat.parentId = QStringLiteral("gcat_%1_%2").arg(g).arg(c / 20);
        chat.position = c % 20;
        chat.unread = c % 7;
        chat.timeUnix = 1'750'000'000 + c;
        chat.peerReadSeq = c;
        s.channels.append(chat);
    }
    return s;
}

struct Account {
    Account()
        : prefs(dir.filePath(QStringLiteral("prefs.json"))),
          state(AppStateEnv{.preferences = &prefs, .supportDir = dir.path()}) {}
    ~Account() { state.dispose(); }

    void fill(int guilds, int channels) {
        for (int g = 0; g < guilds; ++g) {
            GuildSnapshot s = snapshotOf(g, channels);
            state.guilds().guildList.append(s.guild);
            state.guilds().snapshots.insert(s.guild.id, std::move(s));
        }
    }

    QTemporaryDir dir;
    platform::PreferencesStore prefs;
    AppState state;
};

// Seconds for kLookups lookups of `id`; the result is kept from the optimiser.
double timeChannelById(const GuildState &guilds, const QString &id) {
    const double t0 = threadSeconds();
    for (int i = 0; i < kLookups; ++i) {
        std::optional<Chat> found = guilds.channelById(id);
        benchmark::DoNotOptimize(found);
    }
    return threadSeconds() - t0;
}

void BM_ChannelById(benchmark::State &bench) {
    Account large, small;
    large.fill(20, 500);
    small.fill(2, 50);
    const QString lastLarge = channelIdOf(19, 499);
    const QString lastSmall = channelIdOf(1, 49);
    QHash<QString, qsizetype> index;
    for (int g = 0; g < 20; ++g)
        for (int c = 0; c < 500; ++c) index.insert(channelIdOf(g, c), qsizetype(g) * 500 + c);
    // The first lookups build the id indexes.
    if (!large.state.guilds().channelById(lastLarge) || !small.state.guilds().channelById(lastSmall)) {
        bench.SkipWithError("the last channel was not found");
        return;
    }
    double largeSeconds = 0, smallSeconds = 0, hashSeconds = 0, pointerSeconds = 0;
    for (auto _ : bench) {
        const double big = timeChannelById(large.state.guilds(), lastLarge);
        const double few = timeChannelById(small.state.guilds(), lastSmall);
        const double t0 = threadSeconds();
        for (int i = 0; i < kLookups; ++i) {
            qsizetype at = index.value(lastLarge, -1);
            benchmark::DoNotOptimize(at);
        }
        const double t1 = threadSeconds();
        for (int i = 0; i < kLookups; ++i) {
            Chat *at = large.state.guilds().mutableChannelById(lastLarge);
            benchmark::DoNotOptimize(at);
        }
        const double t2 = threadSeconds();
        largeSeconds += big;
        smallSeconds += few;
        hashSeconds += t1 - t0;
        pointerSeconds += t2 - t1;
        bench.SetIterationTime(big);
    }
    bench.counters["ratio"] = largeSeconds / hashSeconds;
    bench.counters["scale"] = largeSeconds / smallSeconds;
    bench.counters["pointer_ratio"] = pointerSeconds / hashSeconds;
    bench.counters["lookup_ns"] = largeSeconds * 1e9 / double(bench.iterations()) / kLookups;
    bench.counters["hash_ns"] = hashSeconds * 1e9 / double(bench.iterations()) / kLookups;
}

// The reference: the new channels, each with the merge's two adjustments from its old self.
std::vector<Chat> hashJoin(const QList<Chat> &old, const QList<Chat> &fresh) {
    QHash<QString, const Chat *> byId;
    byId.reserve(old.size());
    for (const Chat &c : old) byId.insert(c.id, &c);
    std::vector<Chat> merged;
    merged.reserve(size_t(fresh.size()));
    for (const Chat &c : fresh) {
        Chat &out = merged.emplace_back(c);
        if (const auto it = byId.constFind(c.id); it != byId.cend()) {
            if ((*it)->unread == 0 && (*it)->timeUnix == c.timeUnix) out.unread = 0;
            out.peerReadSeq = std::max(out.peerReadSeq, (*it)->peerReadSeq);
        }
    }
    return merged;
}

void BM_RefreshGuild(benchmark::State &bench) {
    Account account;
    fakes::FakeTolvarService facade;
    account.state.service = &facade;
    GuildState &guilds = account.state.guilds();
    const GuildSnapshot fresh = snapshotOf(0, 500);
    guilds.guildList.append(fresh.guild);
    guilds.snapshots.insert(fresh.guild.id, fresh);
    double refreshSeconds = 0, joinSeconds = 0, copySeconds = 0;
    for (auto _ : bench) {
        // A snapshot of its own for every answer, so that the refresh pays for no shared copy.
        GuildSnapshot answer = fresh;
        answer.channels.detach();
        facade.reply(QStringLiteral("getGuild"), std::optional<GuildSnapshot>(std::move(answer)));
        const QList<Chat> old = guilds.snapshots.find(fresh.guild.id)->channels;
        const double t0 = threadSeconds();
        // The facade answers at once, so the refresh has finished when the call returns.
        QCoro::Task<> refresh = guilds.refreshGuild(fresh.guild.id, false);
        const double t1 = threadSeconds();
        std::vector<Chat> joined = hashJoin(old, fresh.channels);
        const double t2 = threadSeconds();
        std::vector<Chat> copied(fresh.channels.begin(), fresh.channels.end());
        const double t3 = threadSeconds();
        benchmark::DoNotOptimize(joined.data());
        benchmark::DoNotOptimize(copied.data());
        if (!refresh.isReady()) {
            bench.SkipWithError("the refresh waited");
            return;
        }
        refreshSeconds += t1 - t0;
        joinSeconds += t2 - t1;
        copySeconds += t3 - t2;
        bench.SetIterationTime(t1 - t0);
    }
    bench.counters["ratio"] = refreshSeconds / joinSeconds;
    bench.counters["floor"] = copySeconds / joinSeconds;
    bench.counters["refresh_us"] = refreshSeconds * 1e6 / double(bench.iterations());
    account.state.service = nullptr;
}

}  // namespace guild_state_bench

BENCHMARK(guild_state_bench::BM_ChannelById)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(guild_state_bench::BM_RefreshGuild)->UseManualTime()->Unit(benchmark::kMicrosecond);
