#pragma once
// OwnedKeyStore: an account's PrefsKeyStore bound to the held cross-window lease. It counts
// the operations in flight; close() refuses new ones, waits for the running ones and then
// releases the lease. The facade acquires one per signed-in account in a window that may own
// device keys and hands it to the key manager and the vault.

#include "crypto/ratchet_lease_io.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class PrefsKeyStore;

class OwnedKeyStore : public QObject, public std::enable_shared_from_this<OwnedKeyStore> {
    Q_OBJECT
public:
    /// Takes the lease of `owner` for `store` (whose owner must be `owner`), or gives nothing
    /// when another window holds it. Throws platform::FileLockError when the lock file cannot
    /// be opened.
    static std::shared_ptr<OwnedKeyStore> acquire(const QString &owner, std::shared_ptr<PrefsKeyStore> store);
    /// Binds an already held lease (for tests and for callers that took it themselves).
    static std::shared_ptr<OwnedKeyStore> adopt(std::shared_ptr<PrefsKeyStore> store, RatchetLeaseRelease release);
    ~OwnedKeyStore() override;

    const QString &owner() const;
    bool isClosed() const { return _closed; }
    int inFlight() const { return _inFlight; }

    // Each fails with e2ee::StateError "Device key owner changed" once close() was called; the
    // store keeps itself alive until the operation ends.
    QCoro::Task<std::optional<QString>> read(QString name);
    QCoro::Task<> write(QString name, QString value);
    QCoro::Task<> remove(QString name);

    /// Refuses new operations, waits for those in flight, then releases the lease. A second
    /// call does nothing.
    QCoro::Task<> close();

Q_SIGNALS:
    /// The last operation in flight has ended.
    void drained();

private:
    OwnedKeyStore(std::shared_ptr<PrefsKeyStore> store, RatchetLeaseRelease release);
    void _begin();
    void _end();

    std::shared_ptr<PrefsKeyStore> _store;
    RatchetLeaseRelease _release;
    bool _closed = false;
    bool _released = false;
    int _inFlight = 0;
};
