// The POSIX half of FileLock: open-file-description locks, which belong to the open file and
// not to the process, so a second open of the same file in this process is refused as well.

#include "platform/files/file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileLock FileLock::tryLock(const QString &path, Range range) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileLockError(std::string("cannot open lock file: ") + std::strerror(errno));
    }
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(range.start);
    request.l_len = static_cast<off_t>(range.length);
    request.l_pid = 0;  // required to be 0 for open-file-description locks
    if (::fcntl(fd, F_OFD_SETLK, &request) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES) return {};
        throw FileLockError(std::string("cannot lock file: ") + std::strerror(error));
    }
    FileLock held;
    held._handle = fd;
    return held;
}

void FileLock::release() {
    if (_handle == kNoHandle) return;
    ::close(static_cast<int>(_handle));
    _handle = kNoHandle;
}

}  // namespace platform
