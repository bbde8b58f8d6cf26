#pragma once
// Sealing of the offline snapshot files: each file is ChaCha20-Poly1305 ciphertext under one
// wrap key kept in the secure store, bound to its own file name, and replaced atomically.
// Used by the offline snapshot store. write() and read() touch no shared state and may run on
// any thread.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {
class SecureStore;
}

/// A snapshot file without the sealed prefix: "Unprotected snapshot".
class SnapshotFormatError : public std::runtime_error {
public:
    SnapshotFormatError()
        : std::runtime_error("Unprotected snapshot") {}
};

/// A sealed file that does not open: damaged, renamed, or sealed under another key.
class SnapshotAuthError : public std::runtime_error {
public:
    SnapshotAuthError()
        : std::runtime_error("Snapshot authentication failed") {}
};

class OfflineSnapshotCipher {
public:
    static constexpr qsizetype kKeyBytes = 32;
    static constexpr qsizetype kNonceBytes = 12;
    static constexpr qsizetype kTagBytes = 16;
    /// Every sealed file starts with these 19 characters.
    static constexpr char kPrefix[] = "tolvar.snapshot.v1.";

    /// A cipher over a known key; throws std::invalid_argument unless it has kKeyBytes bytes.
    explicit OfflineSnapshotCipher(QByteArray wrapKey);

    /// Opens the snapshot folder `folder` (which must exist): under an exclusive lock of its
    /// ".snapshot.lock" file, loads the wrap key from `store` or creates and stores one, and
    /// seals every plaintext ".json" / ".json.part" file directly in the folder. `store` must
    /// outlive the opening (the process-wide store does). Throws on any failure (secure store,
    /// lock, listing or sealing); files sealed before the failure stay sealed.
    static QCoro::Task<OfflineSnapshotCipher> open(QString folder, platform::SecureStore *store);

    /// Seals `plaintext` into `target`: written to "<target>.sealed.<pid>.<n>", flushed to disk
    /// and renamed over the target. On failure the target keeps its content, the temporary file
    /// is removed and std::runtime_error is thrown.
    void write(const QString &target, const QByteArray &plaintext) const;

    /// The plaintext of a sealed file. Throws SnapshotFormatError for a file without the prefix,
    /// SnapshotAuthError when it does not open, std::runtime_error when it cannot be read.
    QByteArray readBytes(const QString &file) const;
    /// readBytes() decoded as UTF-8.
    QString read(const QString &file) const;

    const QByteArray &wrapKey() const { return _wrapKey; }

    // The AEAD itself (IETF ChaCha20-Poly1305). Both throw std::invalid_argument for a key or
    // nonce of the wrong size.
    /// Ciphertext followed by the 16-byte tag.
    static QByteArray seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &associatedData,
                           const QByteArray &plaintext);
    /// The plaintext, or nothing when the tag does not match.
    static std::optional<QByteArray> unseal(const QByteArray &key, const QByteArray &nonce,
                                            const QByteArray &associatedData, const QByteArray &sealed);

private:
    QByteArray _wrapKey;
};
