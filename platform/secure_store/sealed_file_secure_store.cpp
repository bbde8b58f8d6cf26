/*
 * Splits entries by size between an inner store and encrypted files. A small value goes straight
 * to the inner store; a larger one is sealed under the file key, and the inner store gets a
 * reference in its place, which read recognises by its prefix. The file key is loaded or made on
 * the first use that needs it and then cached in the object. File and inner entry change in
 * separate steps, so their order in write and remove decides what a failure between them leaves.
 */
#include "platform/secure_store/sealed_file_secure_store.h"

#include "platform/files/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace platform {
namespace {

// Every reference starts with a control character no stored text of ours begins with; a small
// value that does begin with it is kept in a file as well, so a reference is never ambiguous.
const QString kReferencePrefix = QStringLiteral("\u0001sealed-file:");
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr auto kKeyLockName = ".file-key.lock";

const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// Gives 64 hex digits, so a file name has a fixed length whatever the key contains. Paths are
// computed anew from the key, so a change here would leave existing files unfound.
QString nameHash(const QString &key) {
    const QByteArray name = key.toUtf8();
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(name.constData(), size_t(name.size()), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw SecureStoreError("cannot hash an entry name");
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The result is nonce, ciphertext and tag in a row. The ciphertext is as long as the plain text,
// so 5 bytes give 12 + 5 + 16 = 33. Each call draws a fresh nonce, since one must not repeat under
// the same key. `ad` is authenticated but not stored, so open() needs the same bytes again.
QByteArray seal(const QByteArray &key, const QByteArray &ad, const QByteArray &plain) {
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1)
        throw SecureStoreError("no random bytes");
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out = nonce + QByteArray(plain.size() + kTagBytes, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data()) + kNonceBytes;
    int length = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, u(key), u(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, u(ad), int(ad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &length, u(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagBytes, o + plain.size()) != 1) {
        throw SecureStoreError("cannot seal an entry");
    }
    return out;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &ad, const QByteArray &sealed) {
    if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const qsizetype cipherLength = sealed.size() - kNonceBytes - kTagBytes;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(cipherLength, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int length = 0;
    QByteArray tag = sealed.right(kTagBytes);
    // Decrypted bytes land in `out` before they are verified; only the final call checks the tag,
    // which must be set before it. A failure at any step therefore discards `out`.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, u(key), u(sealed)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, u(ad), int(ad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), o, &length, u(sealed) + kNonceBytes, int(cipherLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), o + length, &length) != 1) {
        return std::nullopt;
    }
    return out;
}

void makePrivateFolder(const QString &folder) {
    if (!QDir().mkpath(folder)) throw SecureStoreError("cannot create the sealed entry folder");
#ifndef Q_OS_WIN
    ::chmod(QFile::encodeName(folder).constData(), 0700);
#endif
}

}  // namespace

SealedFileSecureStore::SealedFileSecureStore(std::shared_ptr<SecureStore> inner, QString folder, qsizetype entryLimit)
    : _inner(std::move(inner)),
      _folder(std::move(folder)),
      _entryLimit(entryLimit) {}

QString SealedFileSecureStore::filePathFor(const QString &key) const {
    return _folder + QLatin1Char('/') + nameHash(key) + QStringLiteral(".sealed");
}

QString SealedFileSecureStore::description() const {
    return _inner->description() + QStringLiteral(", large values sealed in files");
}

QCoro::Task<QByteArray> SealedFileSecureStore::_fileKey(std::chrono::milliseconds timeout) {
    if (!_key.isEmpty()) co_return _key;
    makePrivateFolder(_folder);
    // Two windows or processes that start together make one key between them.
    FileLock lock = co_await FileLock::lock(_folder + QLatin1Char('/') + QLatin1String(kKeyLockName));
    const QString keyName = QLatin1String(kFileKeyName);
    QByteArray key;
    // Read under the lock, so a latecomer finds the key the first one stored. A second key would
    // replace it, and files sealed with the first could no longer be opened.
    if (const std::optional<QString> stored = co_await _inner->read(keyName, timeout)) {
        key = QByteArray::fromBase64(stored->toLatin1());
        if (key.size() != kKeyBytes) throw SecureStoreError("the sealed entry key is malformed");
    } else {
        key = QByteArray(kKeyBytes, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1)
            throw SecureStoreError("no random bytes");
        // Stored before it is cached or used: if this throws, `_key` stays empty, nothing is
        // sealed with the new key, and the next call starts over.
        co_await _inner->write(keyName, QString::fromLatin1(key.toBase64()), timeout);
    }
    _key = key;
    co_return key;
}

QCoro::Task<std::optional<QString>> SealedFileSecureStore::read(QString key, std::chrono::milliseconds timeout) {
    std::optional<QString> stored = co_await _inner->read(key, timeout);
    if (!stored || !stored->startsWith(kReferencePrefix)) co_return stored;
    const QByteArray fileKey = co_await _fileKey(timeout);
    // The path is derived from the key again; the file name inside the reference is not used.
    QFile file(filePathFor(key));
    if (!file.open(QIODevice::ReadOnly)) throw SecureStoreError("a sealed entry's file is missing");
    const QByteArray sealed = file.readAll();
    const std::optional<QByteArray> plain = open(fileKey, key.toUtf8(), sealed);
    if (!plain) throw SecureStoreError("a sealed entry's file does not open");
    co_return QString::fromUtf8(*plain);
}

QCoro::Task<> SealedFileSecureStore::write(QString key, QString value, std::chrono::milliseconds timeout) {
    const QByteArray utf8 = value.toUtf8();
    const QString path = filePathFor(key);
    // Sizes are UTF-8 bytes and the limit is inclusive: with 2000, a value of 1000 "é" (2000
    // bytes) stays in the inner store, while 1001 of them go to a file.
    if (utf8.size() <= _entryLimit && !value.startsWith(QChar(0x0001))) {
        // The inner write comes first: if the file were removed before it and the write failed,
        // the old reference would point at nothing.
        co_await _inner->write(key, value, timeout);
        QFile::remove(path);  // the file of an earlier large value, if any
        co_return;
    }
    const QByteArray fileKey = co_await _fileKey(timeout);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(seal(fileKey, key.toUtf8(), utf8)) < 0 || !file.commit()) {
        throw SecureStoreError("cannot write a sealed entry's file");
    }
    // For an entry that was already large, the old reference leads to this same file, so the new
    // value is readable from the commit on; a formerly small entry keeps its old value until this
    // write.
    co_await _inner->write(key, kReferencePrefix + QFileInfo(path).fileName(), timeout);
}

QCoro::Task<> SealedFileSecureStore::remove(QString key, std::chrono::milliseconds timeout) {
    // In this order a failed removal leaves the file in place for a reference that still exists.
    co_await _inner->remove(key, timeout);
    QFile::remove(filePathFor(key));
}

}  // namespace platform
