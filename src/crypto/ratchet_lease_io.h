#pragma once
// The cross-window lease on an account's device keys: an exclusive lock on the first byte of
// "hadrel-e2ee-<URL-safe Base64 of the user id>.lock" in the application-support folder. The
// lock belongs to the open file, so it also excludes a second window of this process; it ends
// when released or when the holding process ends. The file is never deleted.

#include <QString>

#include <functional>
#include <optional>

/// The function that releases the lease (closing the lock file); calling it again does nothing.
using RatchetLeaseRelease = std::function<void()>;

/// Takes the lease of `owner`, or gives nothing when another handle holds it. Throws
/// platform::FileLockError when the folder or the lock file cannot be opened.
std::optional<RatchetLeaseRelease> tryAcquireRatchetLease(const QString &owner);

/// The lock file's name for `owner`.
QString ratchetLeaseFileName(const QString &owner);
