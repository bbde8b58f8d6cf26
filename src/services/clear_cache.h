#pragma once
// Emptying the application's own temporary folder, for the storage section of the settings.

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>

/// Deletes every entry of the private temporary folder (folders with their contents; links
/// themselves, never what they point to), except files in use: paths held through `FileInUse` (a held folder stays
/// whole) and part files changed in the last 10 minutes (a write of another window or process). Every finished media
/// store object goes. Entries that cannot be deleted are skipped; nothing outside that folder is touched and nothing is
/// reported. The work runs on a worker thread.
QCoro::Task<> clearCache();

namespace clear_cache {

/// The blocking form, for worker threads and tests: empties `folder` as above, judging part files
/// by `now`. Returns how many entries could not be deleted (kept files do not count).
int clearFolderNow(const QString &folder, const QDateTime &now);

}  // namespace clear_cache
