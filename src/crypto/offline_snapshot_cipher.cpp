#include "crypto/offline_snapshot_cipher.h"

#include "platform/files/file_lock.h"
#include "platform/secure_store/secure_store.h"
#include "services/secure_random.h"
#include "services/store_keys.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr qsizetype kPrefixLength = sizeof(OfflineSnapshotCipher::kPrefix) - 1;
constexpr auto kLockFileName = ".snapshot.lock";
constexpr std::chrono::milliseconds kKeyStoreLimit{4000};
// EVP works on int lengths; longer inputs go through in slices of this size.
constexpr qsizetype kSliceBytes = 1 << 30;

// The algorithm is fetched once for the process; EVP_CIPHER objects are safe to share.
const EVP_CIPHER *chacha20Poly1305() {
    static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr), &EVP_CIPHER_free);
    if (!cipher) throw std::runtime_error("ChaCha20-Poly1305 is not available");
    return cipher.get();
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) throw std::runtime_error("cannot create a cipher context");
    return context;
}

const unsigned char *bytes(const QByteArray &array) { return reinterpret_cast<const unsigned char *>(array.constData()); }

void checkSizes(const QByteArray &key, const QByteArray &nonce) {
    if (key.size() != OfflineSnapshotCipher::kKeyBytes) throw std::invalid_argument("ChaCha20-Poly1305 key must be 32 bytes");
    if (nonce.size() != OfflineSnapshotCipher::kNonceBytes) {
        throw std::invalid_argument("ChaCha20-Poly1305 nonce must be 12 bytes");
    }
}

std::filesystem::path nativePath(const QString &path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool flushToDisk(QFile &file) {
    if (!file.flush()) return false;
#ifdef Q_OS_WIN
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()))) != 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// A new number for every write of the process, so that two windows never share a temporary file.
quint64 nextWriteSequence() {
    static std::atomic<quint64> sequence{0};
    return sequence.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool hasSealedPrefix(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read snapshot file: " + file.errorString().toStdString());
    }
    return file.read(kPrefixLength) == QByteArray(OfflineSnapshotCipher::kPrefix, kPrefixLength);
}

QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read snapshot file: " + file.errorString().toStdString());
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot read snapshot file: " + file.errorString().toStdString());
    }
    return content;
}

}  // namespace

OfflineSnapshotCipher::OfflineSnapshotCipher(QByteArray wrapKey) : _wrapKey(std::move(wrapKey)) {
    if (_wrapKey.size() != kKeyBytes) throw std::invalid_argument("snapshot wrap key must be 32 bytes");
}

QCoro::Task<OfflineSnapshotCipher> OfflineSnapshotCipher::open(QString folder, platform::SecureStore *store) {
    // Held until this coroutine ends, on success and on failure alike.
    platform::FileLock lock = co_await platform::FileLock::lock(folder + QLatin1Char('/') + QLatin1String(kLockFileName));

    const QString keyName = QLatin1String(store_keys::kSnapshotWrapKey);
    QByteArray key;
    const std::optional<QString> stored = co_await store->read(keyName, kKeyStoreLimit);
    if (!stored) {
        key = secureRandomBytes(int(kKeyBytes));
        co_await store->write(keyName, QString::fromLatin1(key.toBase64()), kKeyStoreLimit);
        qCInfo(lcStore) << "created the snapshot wrap key";
    } else {
        const auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kKeyBytes) throw std::runtime_error("stored snapshot wrap key is malformed");
        key = decoded.decoded;
    }
    OfflineSnapshotCipher cipher(std::move(key));

    // Plaintext snapshots left by an older version are sealed where they lie.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    int sealed = 0;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".json")) && !name.endsWith(QLatin1String(".json.part"))) continue;
        const QString path = entry.filePath();
        if (hasSealedPrefix(path)) continue;
        cipher.write(path, readWholeFile(path));
        ++sealed;
    }
    if (sealed > 0) qCInfo(lcStore) << "sealed" << sealed << "plaintext snapshot files";
    co_return cipher;
}

void OfflineSnapshotCipher::write(const QString &target, const QByteArray &plaintext) const {
    const QByteArray nonce = secureRandomBytes(int(kNonceBytes));
    const QByteArray associatedData = QFileInfo(target).fileName().toUtf8();
    const QByteArray sealed = seal(_wrapKey, nonce, associatedData, plaintext);
    const QByteArray content = QByteArray(kPrefix, kPrefixLength) + (nonce + sealed).toBase64();

    const QString temporary = QStringLiteral("%1.sealed.%2.%3")
                                  .arg(target)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(nextWriteSequence());
    QFile file(temporary);
    // The name is unique to this process and write; a file left under it by a crashed process
    // that had the same id is stale and may be truncated.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
                   flushToDisk(file);
    const QString problem = file.errorString();
    file.close();
    std::error_code renameError;
    if (written) {
        std::filesystem::rename(nativePath(temporary), nativePath(target), renameError);
        written = !renameError;
    }
    if (!written) {
        QFile::remove(temporary);
        const std::string reason = renameError ? renameError.message() : problem.toStdString();
        throw std::runtime_error("snapshot write failed: " + reason);
    }
}

QByteArray OfflineSnapshotCipher::readBytes(const QString &file) const {
    const QByteArray content = readWholeFile(file);
    if (!content.startsWith(QByteArray(kPrefix, kPrefixLength))) throw SnapshotFormatError();
    const auto decoded =
        QByteArray::fromBase64Encoding(content.mid(kPrefixLength), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes) throw SnapshotAuthError();
    const QByteArray nonce = decoded.decoded.left(kNonceBytes);
    const QByteArray associatedData = QFileInfo(file).fileName().toUtf8();
    std::optional<QByteArray> plaintext = unseal(_wrapKey, nonce, associatedData, decoded.decoded.mid(kNonceBytes));
    if (!plaintext) throw SnapshotAuthError();
    return std::move(*plaintext);
}

QString OfflineSnapshotCipher::read(const QString &file) const { return QString::fromUtf8(readBytes(file)); }

QByteArray OfflineSnapshotCipher::seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &associatedData,
                                       const QByteArray &plaintext) {
    checkSizes(key, nonce);
    CipherContext context = newContext();
    if (EVP_EncryptInit_ex2(context.get(), chacha20Poly1305(), bytes(key), bytes(nonce), nullptr) != 1) {
        throw std::runtime_error("cannot start sealing");
    }
    int length = 0;
    for (qsizetype offset = 0; offset < associatedData.size(); offset += kSliceBytes) {
        const int slice = int(std::min(kSliceBytes, associatedData.size() - offset));
        if (EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associatedData) + offset, slice) != 1) {
            throw std::runtime_error("cannot seal");
        }
    }
    QByteArray out(plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data());
    for (qsizetype offset = 0; offset < plaintext.size(); offset += kSliceBytes) {
        const int slice = int(std::min(kSliceBytes, plaintext.size() - offset));
        if (EVP_EncryptUpdate(context.get(), cursor + offset, &length, bytes(plaintext) + offset, slice) != 1) {
            throw std::runtime_error("cannot seal");
        }
    }
    if (EVP_EncryptFinal_ex(context.get(), cursor + plaintext.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, int(kTagBytes), cursor + plaintext.size()) != 1) {
        throw std::runtime_error("cannot seal");
    }
    return out;
}

std::optional<QByteArray> OfflineSnapshotCipher::unseal(const QByteArray &key, const QByteArray &nonce,
                                                        const QByteArray &associatedData, const QByteArray &sealed) {
    checkSizes(key, nonce);
    if (sealed.size() < kTagBytes) return std::nullopt;
    const qsizetype cipherLength = sealed.size() - kTagBytes;
    CipherContext context = newContext();
    if (EVP_DecryptInit_ex2(context.get(), chacha20Poly1305(), bytes(key), bytes(nonce), nullptr) != 1) {
        throw std::runtime_error("cannot start opening");
    }
    QByteArray tag = sealed.right(kTagBytes);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, int(kTagBytes), tag.data()) != 1) {
        throw std::runtime_error("cannot open");
    }
    int length = 0;
    for (qsizetype offset = 0; offset < associatedData.size(); offset += kSliceBytes) {
        const int slice = int(std::min(kSliceBytes, associatedData.size() - offset));
        if (EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associatedData) + offset, slice) != 1) {
            return std::nullopt;
        }
    }
    QByteArray out(cipherLength, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data());
    for (qsizetype offset = 0; offset < cipherLength; offset += kSliceBytes) {
        const int slice = int(std::min(kSliceBytes, cipherLength - offset));
        if (EVP_DecryptUpdate(context.get(), cursor + offset, &length, bytes(sealed) + offset, slice) != 1) {
            return std::nullopt;
        }
    }
    if (EVP_DecryptFinal_ex(context.get(), cursor + cipherLength, &length) != 1) return std::nullopt;
    return out;
}
