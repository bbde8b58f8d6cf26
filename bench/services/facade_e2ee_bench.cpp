// A history page of 1,000 encrypted messages whose texts are all cached, opened by _decryptList
// with a fresh cache (every text read from the secure store, as after a restart) and a warm one
// (memory hits), against the same plaintexts read from a plain map and applied with E2eeInner.

#include "crypto/e2ee_inner.h"
#include "crypto/e2ee_message_cache.h"
#include "fakes/fake_backend.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/tolvar_service_impl.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace facade_e2ee_bench {

namespace {

constexpr int kMessages = 1000;

struct Page {
    QTemporaryDir dir;
    fakes::FakeBackend backend;
    platform::MemorySecureStore secure;
    platform::PreferencesStore preferences{QString()};
    std::unique_ptr<TolvarServiceImpl> facade;
    QList<Message> messages;
    QHash<QString, QString> plain;  // message id -> plaintext

    Page() {
        platform::AppFolders::setApplicationSupportDirOverride(dir.path());
        facade = std::make_unique<TolvarServiceImpl>(
            true, [] { return std::optional<QString>("tok"); }, TolvarServiceCallbacks{},
            TolvarServiceEnv{.channel = backend.channel(), .secureStore = &secure, .preferences = &preferences});
        QCoro::waitFor(facade->setMyUserId("bob"));
        QCoro::waitFor(facade->_finishPublicationForTest());
        for (int i = 0; i < kMessages; ++i) {
            Message m;
            m.id = QStringLiteral("m%1").arg(i);
            m.seq = i + 1;
            m.senderId = QStringLiteral("alice");
            // Envelope texts as long as real ones; only their bytes matter to the cache.
            m.text = QStringLiteral("\u0001TLVE1:") +
                     QString::fromLatin1(QByteArray(360, char('a' + i % 26)).toBase64()) + QString::number(i);
            const QString plaintext =
                QStringLiteral("e2j:{\"b\":\"Привет, встречаемся завтра в %1, не опаздывай\",\"r\":\"ок\"}").arg(i);
            QCoro::waitFor(facade->_messageCache->put(*m.id, plaintext, *m.text));
            plain.insert(*m.id, plaintext);
            messages.append(std::move(m));
        }
    }
    ~Page() {
        facade.reset();
        platform::AppFolders::setApplicationSupportDirOverride({});
    }
};

Page &page() {
    static Page instance;
    return instance;
}

void BM_DecryptListFreshCache(benchmark::State &state) {
    Page &p = page();
    for (auto _ : state) {
        state.PauseTiming();
        p.facade->_messageCache = E2eeMessageCache::create("bob", p.secure, p.preferences);
        state.ResumeTiming();
        QList<Message> opened = QCoro::waitFor(p.facade->_decryptList(p.messages));
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_DecryptListFreshCache)->Unit(benchmark::kMillisecond);

void BM_DecryptListWarmCache(benchmark::State &state) {
    Page &p = page();
    QCoro::waitFor(p.facade->_decryptList(p.messages));
    for (auto _ : state) {
        QList<Message> opened = QCoro::waitFor(p.facade->_decryptList(p.messages));
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_DecryptListWarmCache)->Unit(benchmark::kMillisecond);

void BM_PlainMapAndInnerApply(benchmark::State &state) {
    Page &p = page();
    for (auto _ : state) {
        QList<Message> opened = p.messages;
        for (Message &m : opened) E2eeInner::decode(p.plain.value(*m.id)).applyTo(m);
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_PlainMapAndInnerApply)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace facade_e2ee_bench
