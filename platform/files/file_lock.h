#pragma once
// Exclusive advisory locks on a lock file. A lock belongs to one open handle of the file, so it
// excludes other processes and also a second window of this process that opens the same file
// (open-file-description locks on Linux, LockFileEx on Windows). Closing the handle, or the
// end of the process, releases it.

#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>

namespace platform {

/// The lock file could not be opened or the system refused the lock for a reason other than
/// another holder.
class FileLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A byte range of a lock file; a length of 0 means "from start to the end of the file,
/// however long it grows".
struct LockRange {
    qint64 start = 0;
    qint64 length = 0;
};

class FileLock {
public:
    using Range = LockRange;

    FileLock() = default;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    /// Opens `path` for appending (creating it when missing) and tries to lock `range` without
    /// waiting. Returns a lock that is not held when another handle holds a conflicting lock;
    /// throws FileLockError when the file cannot be opened or locked for another reason.
    static FileLock tryLock(const QString &path, Range range = {});

    /// Waits on the UI thread's event loop until `range` of `path` can be locked (it retries
    /// every few tens of milliseconds, so nothing blocks). Throws FileLockError as tryLock does.
    static QCoro::Task<FileLock> lock(QString path, Range range = {});

    bool isHeld() const { return _handle != kNoHandle; }
    /// Releases the lock by closing the handle; does nothing when not held.
    void release();

private:
    static constexpr qintptr kNoHandle = -1;
    qintptr _handle = kNoHandle;
};

}  // namespace platform
