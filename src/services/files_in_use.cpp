/*
 * Counts the live holds per path in one table behind a mutex. Constructing a FileInUse with a path
 * adds one, releasing or destroying it takes one away, and a move passes the hold on without
 * touching the count.
 */
#include "services/files_in_use.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, int> holds;  // path → number of live holds
};

Registry &registry() {
    static Registry instance;
    return instance;
}

QString normalised(const QString &path) {
    if (path.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

FileInUse::FileInUse(QString path)
    : _path(normalised(path)) {
    if (_path.isEmpty()) return;
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    ++r.holds[_path];
}

// The emptied source has nothing left to release, so the hold is not given back twice.
FileInUse::FileInUse(FileInUse &&other) noexcept
    : _path(std::exchange(other._path, {})) {}

FileInUse &FileInUse::operator=(FileInUse &&other) noexcept {
    if (this != &other) {
        release();
        _path = std::exchange(other._path, {});
    }
    return *this;
}

FileInUse::~FileInUse() { release(); }

void FileInUse::release() {
    if (_path.isEmpty()) return;
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    auto it = r.holds.find(_path);
    // isHeld tests only whether the key is present, so an entry must go at zero: 2 to 1 stays, 1
    // to 0 is erased.
    if (it != r.holds.end() && --it.value() <= 0) r.holds.erase(it);
    _path.clear();
}

namespace files_in_use {

bool isHeld(const QString &path) {
    const QString key = normalised(path);
    if (key.isEmpty()) return false;
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    return r.holds.contains(key);
}

}  // namespace files_in_use
