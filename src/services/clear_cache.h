#pragma once
// Emptying the application's own temporary folder, for the storage section of the settings.

#include <QCoro/QCoroTask>

/// Deletes every entry of the private temporary folder (folders with their contents; links
/// themselves, never what they point to). Entries that cannot be deleted are skipped; nothing
/// outside that folder is touched and nothing is reported. The work runs on a worker thread.
QCoro::Task<> clearCache();
