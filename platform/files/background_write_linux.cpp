// The Linux half of the background write: sync_file_range to start writeback, and
// posix_fadvise to release a replaced file's cached pages in steps.

#include "platform/files/background_write.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A step of releasing cached pages: a few hundred microseconds of kernel work. A multiple of the
// largest page-cache folio (2 MiB on x86-64), since a folio is dropped only when a step covers it
// whole.
constexpr off_t kReleaseStep = 4 * 1024 * 1024;

}  // namespace

void startWriteback(QFileDevice &file, qint64 offset, qint64 length) {
    const int fd = file.handle();
    if (fd < 0 || length <= 0) return;
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

ReplacedFileCache::ReplacedFileCache(const QString &path) {
    // Non-blocking, so that a FIFO at the path does not wait for a writer; only a regular file is kept.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return;
    }
    _handle = fd;
}

ReplacedFileCache::~ReplacedFileCache() {
    if (_handle < 0) return;
    struct stat status {};
    if (::fstat(_handle, &status) == 0) {
        for (off_t at = 0; at < status.st_size; at += kReleaseStep) {
            ::posix_fadvise(_handle, at, kReleaseStep, POSIX_FADV_DONTNEED);
        }
    }
    ::close(_handle);
}

}  // namespace platform
