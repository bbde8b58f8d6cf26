// The Windows half of FileLock: LockFileEx on the handle, which excludes every other handle of
// the file, including a second one opened by this process.

#include "platform/files/file_lock.h"

#include <windows.h>

#include <string>

namespace platform {

FileLock FileLock::tryLock(const QString &path, Range range) {
    HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw FileLockError("cannot open lock file: error " + std::to_string(::GetLastError()));
    }
    // LockFileEx takes the length as a plain byte count, so the 0 that LockRange uses for an open
    // end becomes the largest 64-bit value, passed below as two 32-bit halves.
    const quint64 length = range.length == 0 ? ~quint64(0) : static_cast<quint64>(range.length);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<quint64>(range.start) & 0xffffffffu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<quint64>(range.start) >> 32);
    // Failing immediately turns a conflicting lock into an error code instead of blocking the
    // caller.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      static_cast<DWORD>(length & 0xffffffffu), static_cast<DWORD>(length >> 32), &where)) {
        // Read before CloseHandle, which may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        // A conflict gives a lock that is not held, which lock() takes as the sign to retry.
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return {};
        throw FileLockError("cannot lock file: error " + std::to_string(error));
    }
    FileLock held;
    held._handle = reinterpret_cast<qintptr>(file);
    return held;
}

void FileLock::release() {
    if (_handle == kNoHandle) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(_handle));
    // Makes a second release, or the destructor after this one, do nothing.
    _handle = kNoHandle;
}

}  // namespace platform
