// The facade's envelope dispatch (from a received envelope to its callback) and the sealed
// snapshot save and load of a full chat list and one 60-message history.

#include "fakes/fake_backend.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/offline_store.h"
#include "services/tolvar_service_impl.h"

#include "chat.pb.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_EnvelopeDispatch(benchmark::State &state) {
    fakes::FakeBackend backend;
    int64_t delivered = 0;
    TolvarServiceCallbacks callbacks;
    callbacks.onRead = [&delivered](const QString &, const QString &, qint64, int) { ++delivered; };
    TolvarServiceImpl service(true, {}, std::move(callbacks), {.channel = backend.channel()});
    tolvar::Envelope envelope;
    envelope.set_type("read");
    envelope.set_chat_id("c1");
    envelope.set_read_user_id("u2");
    envelope.set_read_seq(42);
    for (auto _ : state) service._onEnvelope(envelope, false);
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_EnvelopeDispatch);

void BM_SnapshotSaveLoad(benchmark::State &state) {
    QTemporaryDir dir;
    platform::MemorySecureStore keys;
    OfflineStore store(&keys, dir.path());
    store.use("u1");
    QList<QJsonObject> chats, messages;
    for (int i = 0; i < 200; ++i) chats.append(QJsonObject{{"id", QString("c%1").arg(i)}, {"name", "Chat name"}});
    for (int i = 0; i < 60; ++i) messages.append(QJsonObject{{"id", QString("m%1").arg(i)}, {"text", QString(80, 'x')}});
    for (auto _ : state) {
        QCoro::waitFor(store.saveChats(chats));
        QCoro::waitFor(store.saveHistory("c1", messages));
        benchmark::DoNotOptimize(QCoro::waitFor(store.loadChats()));
        benchmark::DoNotOptimize(QCoro::waitFor(store.loadHistory("c1")));
    }
}
BENCHMARK(BM_SnapshotSaveLoad)->Unit(benchmark::kMillisecond);

}  // namespace
