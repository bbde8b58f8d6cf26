// Writing and reading a snapshot sealed against writing and reading the same bytes plainly
// (both atomically: temporary file, flushed to disk, renamed). Sizes are those of a chat list
// of 200 chats (about 200 KB of JSON) and of a 60-message history (about 30 KB).

#include "crypto/offline_snapshot_cipher.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace snapshot_cipher_bench {

namespace {

// JSON text shaped like the snapshots: a list of objects with ids, texts and numbers.
QByteArray snapshotJson(int items, int bytesPerItem) {
    QByteArray text = "[";
    for (int i = 0; i < items; ++i) {
        if (i > 0) text += ',';
        QByteArray item = R"({"id":"c)" + QByteArray::number(i * 7919) + R"(","kind":"group","unread":)" +
                          QByteArray::number(i % 13) + R"(,"updatedAt":1717171717)" + QByteArray::number(i % 10) +
                          R"(,"title":")";
        const QByteArray words = "Привет, как дела? Встречаемся завтра в 10. ";
        while (item.size() < bytesPerItem - 2) item += words;
        item.truncate(bytesPerItem - 2);
        // Never cut a multi-byte character or leave a quote unbalanced.
        while (!item.isEmpty() && (static_cast<unsigned char>(item.back()) & 0xC0) == 0x80) item.chop(1);
        if (!item.isEmpty() && static_cast<unsigned char>(item.back()) >= 0xC0) item.chop(1);
        text += item + "\"}";
    }
    return text + "]";
}

const QByteArray &blob(int which) {
    static const QByteArray chats = snapshotJson(200, 1000);  // ~200 KB
    static const QByteArray history = snapshotJson(60, 500);  // ~30 KB
    return which == 0 ? chats : history;
}

const char *nameOf(int which) { return which == 0 ? "chats_200" : "history_60"; }

void BM_SealedWriteAndRead(benchmark::State &state) {
    QTemporaryDir dir;
    const OfflineSnapshotCipher cipher(QByteArray(32, '\x2a'));
    const QByteArray &bytes = blob(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("owner_chats.json"));
    for (auto _ : state) {
        cipher.write(path, bytes);
        benchmark::DoNotOptimize(cipher.readBytes(path));
    }
    state.SetLabel(nameOf(int(state.range(0))));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_PlainWriteAndRead(benchmark::State &state) {
    QTemporaryDir dir;
    const QByteArray &bytes = blob(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("owner_chats.json"));
    for (auto _ : state) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            state.SkipWithError("write failed");
            break;
        }
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(in.readAll());
    }
    state.SetLabel(nameOf(int(state.range(0))));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The AEAD alone, without Base64 and the disk.
void BM_SealAndOpenInMemory(benchmark::State &state) {
    const QByteArray key(32, '\x2a');
    const QByteArray nonce(12, '\x01');
    const QByteArray &bytes = blob(int(state.range(0)));
    const QByteArray name = "owner_chats.json";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            OfflineSnapshotCipher::unseal(key, nonce, name, OfflineSnapshotCipher::seal(key, nonce, name, bytes)));
    }
    state.SetLabel(nameOf(int(state.range(0))));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK(BM_PlainWriteAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealedWriteAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealAndOpenInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace snapshot_cipher_bench
