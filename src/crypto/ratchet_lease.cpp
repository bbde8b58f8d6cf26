/*
 * Lets key store operations run only until close() is called, and holds the lease until the
 * running ones have ended. Each operation is counted by _begin() and, through a guard object, by
 * _end(), which wakes a waiting close() at zero. If close() never released the lease, the
 * destructor does.
 */
#include "crypto/ratchet_lease.h"

#include "crypto/e2ee_errors.h"
#include "crypto/prefs_key_store.h"

#include <QCoro/QCoroSignal>

namespace {

// Ends the operation whichever way it leaves.
class InFlight {
public:
    explicit InFlight(std::function<void()> end)
        : _end(std::move(end)) {}
    ~InFlight() { _end(); }
    // A copy would run the end function a second time and lower the count twice for one operation.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    std::function<void()> _end;
};

}  // namespace

OwnedKeyStore::OwnedKeyStore(std::shared_ptr<PrefsKeyStore> store, RatchetLeaseRelease release)
    : _store(std::move(store)),
      _release(std::move(release)) {}

OwnedKeyStore::~OwnedKeyStore() {
    if (!_released && _release) _release();
}

std::shared_ptr<OwnedKeyStore> OwnedKeyStore::acquire(const QString &owner, std::shared_ptr<PrefsKeyStore> store) {
    // Checked before the lease is taken, so a mismatch leaves no lock behind.
    if (!store || store->owner() != owner) throw std::invalid_argument("the key store belongs to another owner");
    std::optional<RatchetLeaseRelease> release = tryAcquireRatchetLease(owner);
    if (!release) return nullptr;
    return adopt(std::move(store), std::move(*release));
}

std::shared_ptr<OwnedKeyStore> OwnedKeyStore::adopt(std::shared_ptr<PrefsKeyStore> store, RatchetLeaseRelease release) {
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<OwnedKeyStore>(new OwnedKeyStore(std::move(store), std::move(release)));
}

const QString &OwnedKeyStore::owner() const { return _store->owner(); }

void OwnedKeyStore::_begin() {
    // Throws before counting, so a refused operation needs no _end().
    if (_closed) throw e2ee::StateError("Device key owner changed");
    ++_inFlight;
}

void OwnedKeyStore::_end() {
    // With two operations running at close, the first to end takes the count to 1 silently and the
    // second emits.
    if (--_inFlight == 0 && _closed) Q_EMIT drained();
}

// Each operation holds a reference to the store until it ends, so a caller that drops its
// reference mid-operation cannot destroy the store under it.
QCoro::Task<std::optional<QString>> OwnedKeyStore::read(QString name) {
    _begin();
    const std::shared_ptr<OwnedKeyStore> self = shared_from_this();
    const InFlight guard([self] { self->_end(); });
    co_return co_await self->_store->read(std::move(name));
}

QCoro::Task<> OwnedKeyStore::write(QString name, QString value) {
    _begin();
    const std::shared_ptr<OwnedKeyStore> self = shared_from_this();
    const InFlight guard([self] { self->_end(); });
    co_await self->_store->write(std::move(name), std::move(value));
}

QCoro::Task<> OwnedKeyStore::remove(QString name) {
    _begin();
    const std::shared_ptr<OwnedKeyStore> self = shared_from_this();
    const InFlight guard([self] { self->_end(); });
    co_await self->_store->remove(std::move(name));
}

QCoro::Task<> OwnedKeyStore::close() {
    if (_closed) co_return;
    // Set before the wait, so the count can only fall from here. A second close() returns at once,
    // even while the first still waits.
    _closed = true;
    const std::shared_ptr<OwnedKeyStore> self = shared_from_this();
    while (self->_inFlight > 0) co_await qCoro(self.get(), &OwnedKeyStore::drained);
    if (!self->_released) {
        // Marked first, so the destructor does not release again.
        self->_released = true;
        if (self->_release) self->_release();
    }
}
