#pragma once
// The application's own folders: the application-support folder that holds preferences,
// snapshots and lock files, and a private temporary folder inside it. Tests and tools point
// the base folder elsewhere (the HADREL_APP_SUPPORT_DIR environment variable or
// setApplicationSupportDirOverride) so that nothing touches the real user folders.

#include <QString>

#include <memory>

class QFile;

namespace platform {

class AppFolders {
public:
    /// The application-support folder, created (mode 0700) when missing. Empty when it cannot
    /// be created. Safe to call from any thread.
    static QString applicationSupportDir();

    /// Points the application-support folder at `path` for this process (empty restores the
    /// default). Meant for tests; call it before anything reads the folders.
    static void setApplicationSupportDirOverride(const QString &path);
    /// Moves each time the override is set, so that callers may remember a folder made inside it.
    static quint64 overrideGeneration();

    /// Our private temporary folder ("tmp" inside the application-support folder), created with
    /// mode 0700 and re-checked on every call. Empty when it cannot be made private.
    static QString privateTempDir();

    /// Creates a new, empty file with an unguessable unique name in the private temporary folder
    /// and returns it open for writing; nullptr when that fails. `suffix` is appended to the
    /// name as given (for example ".m4a"). The caller deletes the file when done with it.
    static std::unique_ptr<QFile> newTempFile(const QString &suffix = {});
};

}  // namespace platform
