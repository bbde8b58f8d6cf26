#pragma once
// A secure store that keeps large values out of the keychain: a value above the entry limit
// (Windows holds about 2.5 KB per credential) is sealed with ChaCha20-Poly1305 into a file of
// a private folder, bound to its entry name, and only a short reference goes into the inner
// store. The sealing key is one inner entry, made once under a file lock. Readers cannot tell
// the two kinds of entry apart. The process-wide store wraps the system keychain in one.

#include "platform/secure_store/secure_store.h"

#include <QByteArray>

#include <memory>

namespace platform {

class SealedFileSecureStore : public SecureStore {
public:
    /// Values whose UTF-8 form is longer than this go to a sealed file.
    static constexpr qsizetype kEntryLimit = 2000;
    /// The inner entry that holds the Base64 of the sealing key.
    static constexpr char kFileKeyName[] = "hadrel.secure_store.file_key.v1";

    /// `folder` is made private (0700) when missing. The store must outlive its operations.
    SealedFileSecureStore(std::shared_ptr<SecureStore> inner, QString folder, qsizetype entryLimit = kEntryLimit);

    /// Throws SecureStoreError also when a referenced file is missing or does not open.
    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override;
    /// A large value: the sealed file is written to a temporary file, flushed and renamed over
    /// the entry's file before the reference is stored, so a crash leaves the old or the new value.
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override;
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override;
    QString description() const override;

    /// The file that holds `key`'s value when it is large: named by a hash of the name, so the
    /// ids a name carries never show in the folder.
    QString filePathFor(const QString &key) const;

private:
    QCoro::Task<QByteArray> _fileKey(std::chrono::milliseconds timeout);

    const std::shared_ptr<SecureStore> _inner;
    const QString _folder;
    const qsizetype _entryLimit;
    QByteArray _key;  // loaded on first use
};

}  // namespace platform
