// The Windows half of the background write: starting writeback and releasing a replaced file's
// cached pages are the Linux half's; here both do nothing.

#include "platform/files/background_write.h"

namespace platform {

void startWriteback(QFileDevice &, qint64, qint64) {}

ReplacedFileCache::ReplacedFileCache(const QString &) {}

ReplacedFileCache::~ReplacedFileCache() = default;

}  // namespace platform
