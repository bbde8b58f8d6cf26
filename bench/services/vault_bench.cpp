// The vault's history work on 2,000 entries: opening a fetched vault and importing it into a
// fresh cache (_openHistory + _importEntries) against bare AEAD opens into a map, and sealing a
// delta (_sealEntries) against bare seals of the same texts.

#include "crypto/e2ee_core.h"
#include "crypto/e2ee_message_cache.h"
#include "crypto/offline_snapshot_cipher.h"
#include "crypto/vault_recovery.h"
#include "fakes/fake_backend.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/secure_random.h"
#include "services/tolvar_service_impl.h"

#include "chat.pb.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace vault_bench {

namespace {

// Seals 2,000 texts once into a backup response, then times opening and sealing them through the
// facade and, as a baseline, straight through the cipher. The shared Vault holds the facade, its
// stores, the sealed entries and the plain texts, and is built on first use. The opening
// benchmarks read the response and the sealing ones read the texts. The import run gives the
// shared facade a new message cache in each iteration and closes it again.
constexpr int kEntries = 2000;
const QString kUser = QStringLiteral("bob");
// One key for the whole run: the entries sealed in Vault's constructor open in the benchmarks
// because both sides use this value.
const QByteArray kSecret(32, '\x42');

struct Vault {
    QTemporaryDir dir;
    fakes::FakeBackend backend;
    platform::MemorySecureStore secure;
    platform::PreferencesStore preferences{QString()};
    std::unique_ptr<TolvarServiceImpl> facade;
    tolvar::E2eeBackupResponse response;
    QHash<QString, QString> texts;

    Vault() {
        platform::AppFolders::setApplicationSupportDirOverride(dir.path());
        facade = std::make_unique<TolvarServiceImpl>(
            true, [] { return std::optional<QString>("tok"); }, TolvarServiceCallbacks{},
            TolvarServiceEnv{.channel = backend.channel(), .secureStore = &secure, .preferences = &preferences});
        QCoro::waitFor(facade->setMyUserId(kUser));
        for (int i = 0; i < kEntries; ++i) {
            // arg fills both places marked %1, so entry 7 is named rev.k7.m7 and each index gives
            // a distinct key in texts.
            const QString name = QStringLiteral("rev.k%1.m%1").arg(i);
            const QString text = QStringLiteral("Привет, встречаемся завтра в %1, не опаздывай").arg(i);
            texts.insert(name, text);
            auto *entry = response.add_history();
            entry->set_msg_id(name.toStdString());
            entry->set_blob(VaultRecovery::sealHistory(kSecret, kUser, name, text).toStdString());
        }
    }
    ~Vault() {
        // The facade goes first, while the folder override and the stores it was given by pointer
        // are still in place.
        facade.reset();
        platform::AppFolders::setApplicationSupportDirOverride({});
    }
};

Vault &vault() {
    static Vault instance;
    return instance;
}

// Copies with an explicit size, because a sealed blob may hold zero bytes that would end a C
// string early.
QByteArray bytesOf(const std::string &bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

void BM_OpenAndImportHistory(benchmark::State &state) {
    Vault &v = vault();
    const qint64 generation = v.facade->generation();
    for (auto _ : state) {
        state.PauseTiming();
        platform::MemorySecureStore secure;
        platform::PreferencesStore preferences{QString()};
        // The two stores live for one iteration, so the cache made from them is replaced here and
        // closed below before they are destroyed.
        v.facade->_messageCache = E2eeMessageCache::create(kUser, secure, preferences);
        state.ResumeTiming();
        QHash<QString, QString> opened = v.facade->_openHistory(v.response, generation, kSecret);
        // waitFor blocks until the import's coroutine finishes, so its whole run falls inside the
        // timed span.
        benchmark::DoNotOptimize(QCoro::waitFor(v.facade->_importEntries(std::move(opened), generation)));
        state.PauseTiming();
        v.facade->_messageCache->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndImportHistory)->Unit(benchmark::kMillisecond);

void BM_BareOpensIntoMap(benchmark::State &state) {
    Vault &v = vault();
    for (auto _ : state) {
        QHash<QString, QString> opened;
        for (const auto &entry : v.response.history()) {
            const QByteArray blob = bytesOf(entry.blob());
            const QString name = QString::fromStdString(entry.msg_id());
            // Byte 0 is skipped, bytes 1 to 12 are the nonce and the sealed text starts at byte
            // 13. The context is built from the same user and entry name that sealHistory was
            // given.
            const auto plain = OfflineSnapshotCipher::unseal(kSecret, blob.mid(1, 12),
                                                             VaultRecovery::_context(kUser, name), blob.mid(13));
            opened.insert(name, QString::fromUtf8(*plain));
        }
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_BareOpensIntoMap)->Unit(benchmark::kMillisecond);

void BM_SealEntries(benchmark::State &state) {
    Vault &v = vault();
    const qint64 generation = v.facade->generation();
    for (auto _ : state) benchmark::DoNotOptimize(v.facade->_sealEntries(v.texts, kSecret, generation));
}
BENCHMARK(BM_SealEntries)->Unit(benchmark::kMillisecond);

void BM_BareSeals(benchmark::State &state) {
    Vault &v = vault();
    for (auto _ : state) {
        QList<QByteArray> sealed;
        for (auto it = v.texts.cbegin(); it != v.texts.cend(); ++it) {
            // A nonce must not repeat under one key, so every text draws its own 12 bytes, and
            // that cost belongs to the baseline.
            const QByteArray nonce = secureRandomBytes(12);
            sealed.append(nonce + OfflineSnapshotCipher::seal(kSecret, nonce, VaultRecovery::_context(kUser, it.key()),
                                                              it.value().toUtf8()));
        }
        benchmark::DoNotOptimize(sealed);
    }
}
BENCHMARK(BM_BareSeals)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace vault_bench
