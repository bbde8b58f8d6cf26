// The facade's envelope dispatch (from a received envelope to its callback) and the sealed
// snapshot save and load of a full chat list and one 60-message history, against the same JSON
// written and read back unsealed.

#include "fakes/fake_backend.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/offline_store.h"
#include "services/tolvar_service_impl.h"

#include "chat.pb.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace facade_bench {

namespace {

// Builds the envelope once ahead of the loop and hands it straight to `_onEnvelope`, so neither
// its construction nor a transport is in the figure.
void BM_EnvelopeDispatch(benchmark::State &state) {
    fakes::FakeBackend backend;
    int64_t delivered = 0;
    TolvarServiceCallbacks callbacks;
    // The lambda holds a reference to `delivered`, which is declared before the service and so
    // outlives it. It does nothing but count, to leave the dispatch as the cost.
    callbacks.onRead = [&delivered](const QString &, const QString &, qint64, int) { ++delivered; };
    TolvarServiceImpl service(true, {}, std::move(callbacks), {.channel = backend.channel()});
    tolvar::Envelope envelope;
    envelope.set_type("read");
    envelope.set_chat_id("c1");
    envelope.set_read_user_id("u2");
    envelope.set_read_seq(42);
    for (auto _ : state) service._onEnvelope(envelope, false);
    // The item count comes from the callbacks that ran and not from the iterations: if envelopes
    // stopped reaching `onRead`, the row would show no items at all.
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_EnvelopeDispatch);

// Snapshot records as the window stores them: chats and messages that came through the
// converters, in their JSON form.
QList<QJsonObject> snapshotChats() {
    // One record for each chat the store keeps at most, so the saved list is a full one.
    QList<QJsonObject> chats;
    for (int i = 0; i < OfflineStore::kMaxChats; ++i) {
        tolvar::Chat wire;
        // The step makes ids distinct but neither consecutive nor equal in length: i = 0, 1, 2
        // give c0, c7919, c15838.
        wire.set_id("c" + std::to_string(i * 7919));
        wire.set_name("Рабочий чат " + std::to_string(i));
        wire.set_av("linear-gradient(135deg, #5C8CFF, #C05CFF)");
        wire.set_txt("РЧ");
        wire.set_prev("Привет, как дела? Встречаемся завтра в 10, не забудь документы.");
        // The last digit is i % 10, which keeps the text a valid clock time: 12:30 to 12:39, with
        // i = 14 giving 12:34.
        wire.set_time("12:3" + std::to_string(i % 10));
        wire.set_time_unix(1'765'000'000 + i);
        wire.set_unread(i % 13);
        wire.set_kind(i % 3 == 0 ? "group" : "");
        wire.set_peer_id("u" + std::to_string(i));
        wire.set_member_count(i * 3);
        chats.append(TolvarServiceImpl::_chatFromProto(wire).toJson());
    }
    return chats;
}

QList<QJsonObject> snapshotHistory() {
    QList<QJsonObject> messages;
    for (int i = 0; i < OfflineStore::kMaxMessages; ++i) {
        tolvar::Message wire;
        // Starting at 100,000 gives the ids one length, m100000, m100001 and so on, as long as
        // fewer than 900,000 messages are made.
        wire.set_id("m" + std::to_string(100'000 + i));
        wire.set_out(i % 2 == 0);
        wire.set_text("Сообщение номер " + std::to_string(i) + ": встречаемся завтра в 10 у входа, захвати ноутбук.");
        wire.set_time("12:00");
        wire.set_time_unix(1'765'000'000 + i * 60);
        wire.set_seq(i + 1);
        wire.set_sender("Анна");
        wire.set_sender_id("u2");
        // Every tenth message carries a reaction, six among 60 (i = 0, 10, 20, 30, 40, 50), so the
        // nested list is part of the JSON too.
        if (i % 10 == 0) {
            // `add_reacts` returns a pointer into `wire`, which keeps ownership: it must not be
            // deleted or used after `wire` ends.
            tolvar::Reaction *r = wire.add_reacts();
            r->set_e("👍"), r->set_n(3);
        }
        messages.append(TolvarServiceImpl::_messageFromProto(wire).toJson());
    }
    return messages;
}

// Both lists are built on the first call, whichever is asked for, and then live until the program
// ends, so callers may keep the reference. Zero selects the chats, any other value the history.
const QList<QJsonObject> &snapshot(int which) {
    static const QList<QJsonObject> chats = snapshotChats();
    static const QList<QJsonObject> history = snapshotHistory();
    return which == 0 ? chats : history;
}

// Size of the records as compact unsealed JSON. Both benchmarks report their throughput from this
// figure, so the sealed row isn't credited with bytes that sealing adds.
qint64 snapshotBytes(int which) {
    QJsonArray list;
    for (const QJsonObject &o : snapshot(which)) list.append(o);
    return QJsonDocument(list).toJson(QJsonDocument::Compact).size();
}

// The counts in these labels are plain text: they don't follow `OfflineStore::kMaxChats` and
// `kMaxMessages` and have to be edited along with them.
const char *snapshotName(int which) { return which == 0 ? "chats_200" : "history_60"; }

// One save and one load through the store: JSON, sealing, the atomic file write and the read back.
void BM_SnapshotSaveLoad(benchmark::State &state) {
    const int which = int(state.range(0));
    QTemporaryDir dir;
    platform::MemorySecureStore keys;
    // The store is given the address of `keys` and a path inside `dir`; both are declared earlier
    // and are therefore destroyed after it.
    OfflineStore store(&keys, dir.path());
    store.use("u1");
    const QList<QJsonObject> &records = snapshot(which);
    for (auto _ : state) {
        if (which == 0) {
            // The save is awaited to its end before the load starts, so the two costs add up and
            // never overlap.
            QCoro::waitFor(store.saveChats(records));
            benchmark::DoNotOptimize(QCoro::waitFor(store.loadChats()));
        } else {
            QCoro::waitFor(store.saveHistory("c1", records));
            benchmark::DoNotOptimize(QCoro::waitFor(store.loadHistory("c1")));
        }
    }
    state.SetLabel(snapshotName(which));
    // A snapshot's bytes are counted once per iteration although they are both saved and loaded,
    // here and in the plain row.
    state.SetBytesProcessed(state.iterations() * snapshotBytes(which));
}
BENCHMARK(BM_SnapshotSaveLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same records as the same JSON bytes, written atomically and read back without sealing.
void BM_SnapshotPlainSaveLoad(benchmark::State &state) {
    const int which = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("owner_chats.json"));
    const QList<QJsonObject> &records = snapshot(which);
    for (auto _ : state) {
        QJsonArray list;
        for (const QJsonObject &o : records) list.append(o);
        // QSaveFile writes to a temporary file and puts it in the place of `path` only in
        // `commit`; this gives the reference an atomic write as well.
        QSaveFile out(path);
        const QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            state.SkipWithError("write failed");
            // `SkipWithError` only marks the run as failed and doesn't leave a range-based loop,
            // hence the explicit break.
            break;
        }
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("read failed");
            break;
        }
        QList<QJsonObject> objects;
        // The parsed array is turned back into a list of objects, so that this side too ends with
        // records and not just a parsed document.
        for (const QJsonValue &value : QJsonDocument::fromJson(in.readAll()).array())
            if (value.isObject()) objects.append(value.toObject());
        benchmark::DoNotOptimize(objects);
    }
    state.SetLabel(snapshotName(which));
    state.SetBytesProcessed(state.iterations() * snapshotBytes(which));
}
BENCHMARK(BM_SnapshotPlainSaveLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace facade_bench
