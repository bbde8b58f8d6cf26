#pragma once
// A secure store that keeps its entries in memory only: for tests and for headless runs where
// no keychain is reachable. Nothing survives the process.

#include "platform/secure_store/secure_store.h"

#include <QHash>
#include <QMutex>

namespace platform {

class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override;
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override;
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override;
    QString description() const override;

    /// The number of entries; for tests.
    qsizetype size() const;

private:
    mutable QMutex _mutex;
    QHash<QString, QString> _entries;
};

}  // namespace platform
