/*
 * Maps an owner to a lock file and hands back a function that releases the lock.
 */
#include "crypto/ratchet_lease_io.h"

#include "platform/files/app_folders.h"
#include "platform/files/file_lock.h"

#include <memory>

QString ratchetLeaseFileName(const QString &owner) {
    // The URL-safe alphabet has no slash, so an owner's text cannot add a folder to the path.
    return QStringLiteral("hadrel-e2ee-") +
           QString::fromLatin1(owner.toUtf8().toBase64(QByteArray::Base64UrlEncoding)) + QStringLiteral(".lock");
}

std::optional<RatchetLeaseRelease> tryAcquireRatchetLease(const QString &owner) {
    const QString folder = platform::AppFolders::applicationSupportDir();
    if (folder.isEmpty()) throw platform::FileLockError("cannot create the application-support folder");
    // Shared because std::function needs a copyable target; copies of the release function then
    // act on one lock.
    auto lock = std::make_shared<platform::FileLock>(platform::FileLock::tryLock(
        folder + QLatin1Char('/') + ratchetLeaseFileName(owner), platform::LockRange{0, 1}));
    if (!lock->isHeld()) return std::nullopt;
    return RatchetLeaseRelease([lock] { lock->release(); });
}
