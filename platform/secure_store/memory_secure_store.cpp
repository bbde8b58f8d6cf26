/*
 * Serves the secure store interface from a hash guarded by one mutex. The coroutines contain no
 * co_await, so they ignore their timeouts and the lock is never held across a suspension.
 */
#include "platform/secure_store/memory_secure_store.h"

namespace platform {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key, std::chrono::milliseconds) {
    QMutexLocker lock(&_mutex);
    const auto it = _entries.constFind(key);
    if (it == _entries.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value, std::chrono::milliseconds) {
    // The limit counts UTF-8 bytes, not characters: with a limit of 3, "éé" takes 4 bytes and is
    // refused.
    if (_entryLimit > 0 && value.toUtf8().size() > _entryLimit) throw SecureStoreError("secure store entry too large");
    QMutexLocker lock(&_mutex);
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key, std::chrono::milliseconds) {
    QMutexLocker lock(&_mutex);
    _entries.remove(key);
    co_return;
}

QString MemorySecureStore::description() const { return QStringLiteral("memory (entries end with the process)"); }

qsizetype MemorySecureStore::size() const {
    QMutexLocker lock(&_mutex);
    return _entries.size();
}

}  // namespace platform
