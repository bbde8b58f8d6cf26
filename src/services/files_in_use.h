#pragma once
// Files that running work of this process is writing in the private temporary folder (a voice
// note being recorded, an echo test, an upload's copy, a download): clearing the cache leaves
// them alone. Any thread.

#include <QString>

/// Holds one path (a file, or a working folder with everything in it) as in use from
/// construction until destruction (or `release()`). Move-only.
/// Several holds of one path count separately: the path is free once the last one ends.
class FileInUse {
public:
    FileInUse() = default;
    explicit FileInUse(QString path);
    FileInUse(FileInUse &&other) noexcept;
    FileInUse &operator=(FileInUse &&other) noexcept;
    FileInUse(const FileInUse &) = delete;
    FileInUse &operator=(const FileInUse &) = delete;
    ~FileInUse();

    void release();
    const QString &path() const { return _path; }

private:
    QString _path;  // cleaned absolute path; empty when nothing is held
};

namespace files_in_use {

/// Whether some running work holds `path` (compared as a cleaned absolute path).
bool isHeld(const QString &path);

}  // namespace files_in_use
