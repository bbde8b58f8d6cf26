#pragma once
// A secure store that keeps its entries in memory only: for tests and for headless runs where
// no keychain is reachable. Nothing survives the process.

#include "platform/secure_store/secure_store.h"

#include <QHash>
#include <QMutex>

namespace platform {

class MemorySecureStore : public SecureStore {
public:
    /// `entryLimit` > 0 refuses a write whose UTF-8 value is longer, as the Windows keychain
    /// does; tests use it to prove that no large value reaches the keychain.
    explicit MemorySecureStore(qsizetype entryLimit = 0)
        : _entryLimit(entryLimit) {}

    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override;
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override;
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override;
    QString description() const override;

    /// The number of entries; for tests.
    qsizetype size() const;

private:
    const qsizetype _entryLimit;
    mutable QMutex _mutex;
    QHash<QString, QString> _entries;
};

}  // namespace platform
