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

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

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

const unsigned char *bytes(const QByteArray &array) {
    return reinterpret_cast<const unsigned char *>(array.constData());
}

void checkSizes(const QByteArray &key, const QByteArray &nonce) {
    if (key.size() != OfflineSnapshotCipher::kKeyBytes)
        throw std::invalid_argument("ChaCha20-Poly1305 key must be 32 bytes");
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
#if defined(Q_OS_LINUX)
    return ::fdatasync(file.handle()) == 0;  // the data and the size; the times need not wait
#else
    return ::fsync(file.handle()) == 0;
#endif
#endif
}

// A new number for every write of the process, so that two windows never share a temporary file.
quint64 nextWriteSequence() {
    static std::atomic<quint64> sequence{0};
    return sequence.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Standard Base64 with padding. Qt's decoder checks every character on a slow path and took
// most of the time of opening a large snapshot, so decoding uses a table of its own; encoding
// uses OpenSSL's block encoder.
// Decodes the `length` characters at `text` to `out`, which may be `text` itself (each group
// of four characters becomes three bytes, so the output never overtakes the input). Returns
// the bytes written, or -1 unless the text is strict standard Base64: a multiple of four
// characters of the alphabet, with at most two "=" at the very end.
qsizetype decodeBase64(const char *text, qsizetype length, char *out) {
    static const auto table = [] {
        std::array<qint8, 256> values{};
        values.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = qint8(i);
        return values;
    }();
    if (length % 4 != 0) return -1;
    qsizetype padding = 0;
    if (length > 0 && text[length - 1] == '=') padding = length >= 2 && text[length - 2] == '=' ? 2 : 1;
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    auto *cursor = reinterpret_cast<unsigned char *>(out);
    const qsizetype end = length - padding;
    qsizetype i = 0;
    for (; i + 4 <= end; i += 4) {
        const int a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
        if ((a | b | c | d) < 0) return -1;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *cursor++ = static_cast<unsigned char>(group >> 16);
        *cursor++ = static_cast<unsigned char>(group >> 8);
        *cursor++ = static_cast<unsigned char>(group);
    }
    if (padding > 0) {
        const int a = table[in[i]], b = table[in[i + 1]], c = padding == 1 ? table[in[i + 2]] : 0;
        if ((a | b | c) < 0) return -1;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *cursor++ = static_cast<unsigned char>(group >> 16);
        if (padding == 1) *cursor++ = static_cast<unsigned char>(group >> 8);
    }
    return cursor - reinterpret_cast<unsigned char *>(out);
}

// Writes the Base64 text of `length` bytes at `in` to `out`; returns the characters written.
qsizetype encodeBase64(const unsigned char *in, qsizetype length, char *out) {
    return EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), in, int(length));
}

// Sealing and opening in place, a slice at a time: `data` holds `length` bytes that are
// replaced by their ciphertext (or plaintext).
class Aead {
public:
    Aead(bool sealing, const QByteArray &key, const QByteArray &nonce, const QByteArray &associatedData)
        : _context(newContext()),
          _sealing(sealing) {
        checkSizes(key, nonce);
        const int started =
            sealing ? EVP_EncryptInit_ex2(_context.get(), chacha20Poly1305(), bytes(key), bytes(nonce), nullptr)
                    : EVP_DecryptInit_ex2(_context.get(), chacha20Poly1305(), bytes(key), bytes(nonce), nullptr);
        if (started != 1) throw std::runtime_error("cannot start the cipher");
        for (qsizetype offset = 0; offset < associatedData.size(); offset += kSliceBytes) {
            const int slice = int(std::min(kSliceBytes, associatedData.size() - offset));
            int length = 0;
            if (!_update(nullptr, bytes(associatedData) + offset, slice, &length))
                throw std::runtime_error("cipher failed");
        }
    }

    /// `out` may equal `in` (in place) or not overlap it at all.
    bool update(unsigned char *out, const unsigned char *in, qsizetype length) {
        for (qsizetype offset = 0; offset < length; offset += kSliceBytes) {
            const int slice = int(std::min(kSliceBytes, length - offset));
            int written = 0;
            if (!_update(out + offset, in + offset, slice, &written)) return false;
        }
        return true;
    }

    /// Sealing: writes the 16-byte tag to `tag`.
    bool finishSealing(unsigned char *tag) {
        int length = 0;
        unsigned char none[1];
        return EVP_EncryptFinal_ex(_context.get(), none, &length) == 1 &&
               EVP_CIPHER_CTX_ctrl(_context.get(), EVP_CTRL_AEAD_GET_TAG, int(OfflineSnapshotCipher::kTagBytes), tag) ==
                   1;
    }

    /// Opening: whether `tag` authenticates everything given so far.
    bool finishOpening(const unsigned char *tag) {
        int length = 0;
        unsigned char none[1];
        return EVP_CIPHER_CTX_ctrl(_context.get(), EVP_CTRL_AEAD_SET_TAG, int(OfflineSnapshotCipher::kTagBytes),
                                   const_cast<unsigned char *>(tag)) == 1 &&
               EVP_DecryptFinal_ex(_context.get(), none, &length) == 1;
    }

private:
    bool _update(unsigned char *out, const unsigned char *in, int length, int *written) {
        return (_sealing ? EVP_EncryptUpdate(_context.get(), out, written, in, length)
                         : EVP_DecryptUpdate(_context.get(), out, written, in, length)) == 1;
    }

    CipherContext _context;
    bool _sealing;
};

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

OfflineSnapshotCipher::OfflineSnapshotCipher(QByteArray wrapKey)
    : _wrapKey(std::move(wrapKey)) {
    if (_wrapKey.size() != kKeyBytes) throw std::invalid_argument("snapshot wrap key must be 32 bytes");
}

QCoro::Task<OfflineSnapshotCipher> OfflineSnapshotCipher::open(QString folder, platform::SecureStore *store) {
    // Held until this coroutine ends, on success and on failure alike.
    platform::FileLock lock =
        co_await platform::FileLock::lock(folder + QLatin1Char('/') + QLatin1String(kLockFileName));

    const QString keyName = QLatin1String(store_keys::kSnapshotWrapKey);
    QByteArray key;
    const std::optional<QString> stored = co_await store->read(keyName, kKeyStoreLimit);
    if (!stored) {
        key = secureRandomBytes(int(kKeyBytes));
        co_await store->write(keyName, QString::fromLatin1(key.toBase64()), kKeyStoreLimit);
        qCInfo(lcStore) << "created the snapshot wrap key";
    } else {
        const auto decoded =
            QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kKeyBytes)
            throw std::runtime_error("stored snapshot wrap key is malformed");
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

    const QString temporary =
        QStringLiteral("%1.sealed.%2.%3").arg(target).arg(QCoreApplication::applicationPid()).arg(nextWriteSequence());
    QFile file(temporary);
    // The name is unique to this process and write; a file left under it by a crashed process
    // that had the same id is stale and may be truncated. The text goes out a piece at a time
    // through one small buffer: the ciphertext of each piece is turned into Base64 and written,
    // so a large snapshot is never copied whole. Every piece but the last is a multiple of 3
    // bytes, so the pieces' Base64 texts join into the Base64 text of the whole.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    if (written) {
        constexpr qsizetype kPiece = 3 * 16384;
        std::vector<unsigned char> scratch(kPiece + kTagBytes);
        std::vector<char> text(4 * ((kPiece + kTagBytes + 2) / 3));
        const auto put = [&file](const char *data, qsizetype length) { return file.write(data, length) == length; };
        const auto putBase64 = [&put, &text](const unsigned char *data, qsizetype length) {
            return put(text.data(), encodeBase64(data, length, text.data()));
        };
        Aead aead(true, _wrapKey, nonce, associatedData);
        written = put(kPrefix, kPrefixLength) && putBase64(bytes(nonce), kNonceBytes);  // 12: a multiple of 3
        qsizetype offset = 0;
        for (; written && plaintext.size() - offset > kPiece; offset += kPiece) {
            written =
                aead.update(scratch.data(), bytes(plaintext) + offset, kPiece) && putBase64(scratch.data(), kPiece);
        }
        if (written) {
            const qsizetype rest = plaintext.size() - offset;
            written = aead.update(scratch.data(), bytes(plaintext) + offset, rest) &&
                      aead.finishSealing(scratch.data() + rest) && putBase64(scratch.data(), rest + kTagBytes) &&
                      flushToDisk(file);
        }
    }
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
    QByteArray data = readWholeFile(file);
    if (!data.startsWith(QByteArray(kPrefix, kPrefixLength))) throw SnapshotFormatError();
    // Decoded and opened in place: the buffer read from the file ends up holding the plaintext.
    const qsizetype decoded = decodeBase64(data.constData() + kPrefixLength, data.size() - kPrefixLength, data.data());
    if (decoded < kNonceBytes + kTagBytes) throw SnapshotAuthError();
    const qsizetype cipherLength = decoded - kNonceBytes - kTagBytes;
    auto *cipherText = reinterpret_cast<unsigned char *>(data.data()) + kNonceBytes;
    Aead aead(false, _wrapKey, data.left(kNonceBytes), QFileInfo(file).fileName().toUtf8());
    if (!aead.update(cipherText, cipherText, cipherLength) || !aead.finishOpening(cipherText + cipherLength)) {
        throw SnapshotAuthError();
    }
    data.truncate(kNonceBytes + cipherLength);
    data.remove(0, kNonceBytes);
    return data;
}

QString OfflineSnapshotCipher::read(const QString &file) const { return QString::fromUtf8(readBytes(file)); }

QByteArray OfflineSnapshotCipher::seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &associatedData,
                                       const QByteArray &plaintext) {
    Aead aead(true, key, nonce, associatedData);
    QByteArray out(plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data());
    if (!aead.update(cursor, bytes(plaintext), plaintext.size()) || !aead.finishSealing(cursor + plaintext.size())) {
        throw std::runtime_error("cannot seal");
    }
    return out;
}

std::optional<QByteArray> OfflineSnapshotCipher::unseal(const QByteArray &key, const QByteArray &nonce,
                                                        const QByteArray &associatedData, const QByteArray &sealed) {
    Aead aead(false, key, nonce, associatedData);
    if (sealed.size() < kTagBytes) return std::nullopt;
    const qsizetype cipherLength = sealed.size() - kTagBytes;
    QByteArray out(cipherLength, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data());
    if (!aead.update(cursor, bytes(sealed), cipherLength) || !aead.finishOpening(bytes(sealed) + cipherLength)) {
        return std::nullopt;
    }
    return out;
}
